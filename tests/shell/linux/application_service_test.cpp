// The D-Bus shape of the desktop's activation: the object path an id names
// and the token a call carries.
#include "shell/linux/application_service.h"

#include <gtest/gtest.h>

#include "shell/linux/glib_ptr.h"

namespace {

// Dots separate the path elements. The hyphen turns into an underscore because a D-Bus object path
// element may hold only letters, digits and underscores.
TEST(ApplicationService, TheObjectPathFollowsTheApplicationId) {
    EXPECT_EQ(shell::application_object_path("ru.velmora.desktop"), "/ru/velmora/desktop");
    EXPECT_EQ(shell::application_object_path("org.example.my-app"), "/org/example/my_app");
}

TEST(ApplicationService, TheActivationTokenIsTheNewerKeyElseTheStartupId) {
    auto read = [](const char* text) {
        shell::GVariantPtr data(g_variant_ref_sink(g_variant_parse(nullptr, text, nullptr, nullptr, nullptr)));
        return shell::platform_activation(data.get()).token;
    };
    EXPECT_EQ(read("{'desktop-startup-id': <'x11'>, 'activation-token': <'wl'>}"), "wl");
    EXPECT_EQ(read("{'desktop-startup-id': <'x11'>}"), "x11");
    // An empty newer token counts as absent, so the lookup falls through to x11.
    EXPECT_EQ(read("{'activation-token': <''>, 'desktop-startup-id': <'x11'>}"), "x11");
    // The type annotation is needed: GLib cannot infer a type for an empty dictionary.
    EXPECT_EQ(read("@a{sv} {}"), "");
    // 42 parses as an integer, and a non-string value yields no token.
    EXPECT_EQ(read("{'activation-token': <42>}"), "");
    EXPECT_EQ(read("('not', 'a dict')"), "");
}

}  // namespace
