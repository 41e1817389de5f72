// The launcher entry's signal as Linux docks read it: the object path and
// the desktop entry it names, and only what is there shown.
#include "shell/linux/launcher_entry.h"

#include <gtest/gtest.h>

namespace {

TEST(LauncherUpdate, NamesTheDesktopEntryAndShowsOnlyWhatIsThere) {
    auto update = shell::launcher_update("ru.velmora.desktop", {12, std::nullopt});
    EXPECT_EQ(update, (shell::LauncherUpdate{"/ru/velmora/desktop/LauncherEntry",
                                             "application://ru.velmora.desktop.desktop", 12, true, 0, false}));
    update = shell::launcher_update("ru.velmora.desktop", {std::nullopt, 0.25});
    EXPECT_EQ(update.count_visible, false);
    EXPECT_EQ(update.progress, 0.25);
    EXPECT_EQ(update.progress_visible, true);
    EXPECT_EQ(shell::launcher_update("org.example-app.x", {}).path, "/org/example_app/x/LauncherEntry");
}

}  // namespace
