#include "app/menu.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(SettingsPageUrl, AddsTheSetupParameterToTheRememberedPageOrTheBuiltInOne) {
    struct Case {
        std::optional<std::string> remembered;
        std::string target;
    };
    const Case cases[] = {
        {std::nullopt, "app://localhost/index.html?setup=1"},
        {"app://localhost/index.html", "app://localhost/index.html?setup=1"},
        // Stored exactly as the page reported it, so a query may already be there.
        {"app://localhost/index.html?lang=ru", "app://localhost/index.html?lang=ru&setup=1"},
        {"app://localhost/index.html?", "app://localhost/index.html?&setup=1"},
        // A "?" anywhere counts, even inside a fragment.
        {"app://localhost/index.html#a?b", "app://localhost/index.html#a?b&setup=1"},
    };
    for (const Case& c : cases) EXPECT_EQ(settings_page_url(c.remembered), c.target) << c.remembered.value_or("(none)");
}

TEST(ReplaceLocationScript, EncodesTheAddressAsAJsonStringLiteral) {
    struct Case {
        std::string url;
        std::string script;
    };
    const Case cases[] = {
        {"app://localhost/index.html?setup=1", R"(window.location.replace("app://localhost/index.html?setup=1"))"},
        {R"(app://localhost/a"b\c)", R"(window.location.replace("app://localhost/a\"b\\c"))"},
        // A quote must not close the literal and let the rest run as script.
        {R"(x");alert(1);(")", R"(window.location.replace("x\");alert(1);(\""))"},
        {"a\nb\tc\rd\x01" "e\x1f" "f",
         R"(window.location.replace("a\nb\tc\rd\u0001e\u001ff"))"},
        {std::string("a\0b", 3), R"(window.location.replace("a\u0000b"))"},
        // DEL, "/" and non-ASCII text are written as they are.
        {"app://localhost/\x7f/страница·…", "window.location.replace(\"app://localhost/\x7f/страница·…\")"},
    };
    for (const Case& c : cases) {
        auto script = replace_location_script(c.url);
        ASSERT_TRUE(script.has_value()) << c.url;
        EXPECT_EQ(*script, c.script);
    }
}

TEST(ReplaceLocationScript, RefusesTextThatIsNotUtf8) {
    EXPECT_FALSE(replace_location_script("app://localhost/\xff").has_value());
    EXPECT_FALSE(replace_location_script("app://localhost/\xd0").has_value());  // cut-off sequence
}

}  // namespace
}  // namespace velmora
