/*
 * Checks which address the menu opens for the settings page and what each menu item does to the
 * app and its window. The URL rule is tested alone with a table of remembered addresses. For the
 * items, a fixture starts an app on a fake engine, sends item ids through on_menu_event, and reads
 * the effects from the fake window's lists and counters and from the engine's record.
 */
#include "app/menu.h"

#include "app/connection_page.h"

#include <gtest/gtest.h>

#include "app/shell_state.h"
#include "fake_engine.h"

namespace velmora {
namespace {

TEST(SettingsPageUrl, AddsTheSetupParameterToTheRememberedPageOrTheBuiltInOne) {
    struct Case {
        // An empty optional means no page was remembered, so the built-in address is used.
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

// The items act through the shell, never through the shown page, so a page
// that hangs or lost its process cannot keep the user from them.
class MenuEvents : public ::testing::Test {
protected:
    // The state registry has to be filled before it is moved into the app. The list of loads is
    // cleared last so that anything loaded at startup is not counted: the first test expects
    // exactly one entry after one choice.
    MenuEvents() {
        config_.label = "main";
        config_.url = "index.html";
        manifest_.identifier = "ru.example.velmora";
        manifest_.windows = {&config_, 1};
        shell::StateRegistry registry;
        registry.manage(std::make_unique<ShellState>());
        app_ = shell::testing::fake_app(manifest_, record_, {}, std::move(registry));
        app_->ready();
        window_ = shell::testing::fake(app_->get_window("main"));
        window_->loaded.clear();
    }

    void choose(const char* id) { on_menu_event(*app_, shell::MenuEvent{id}); }

    // Members are destroyed in reverse order, so app_ goes before the config, manifest and record
    // it was built from. Keep app_ declared after them.
    shell::WindowConfig config_;
    shell::Manifest manifest_;
    std::shared_ptr<shell::testing::FakeEngine::Record> record_ = std::make_shared<shell::testing::FakeEngine::Record>();
    std::unique_ptr<shell::App> app_;
    shell::testing::FakeWindow* window_ = nullptr;
};

TEST_F(MenuEvents, ServerSettingsLoadsTheConnectionPageInSetupModeAndReloadReloads) {
    choose("server_settings");
    EXPECT_EQ(window_->loaded, std::vector<std::string>{"app://localhost/index.html?setup=1"});

    // A remembered address replaces the built-in one from the next choice on. It already has a
    // query, so the parameter is joined with "&".
    app_->try_state<ShellState>()->shell_url = "app://localhost/index.html?lang=ru";
    choose("server_settings");
    EXPECT_EQ(window_->loaded.back(), "app://localhost/index.html?lang=ru&setup=1");

    choose("reload_view");
    EXPECT_EQ(window_->reloads, 1);

    // Ids match exactly, including case. An unknown or empty id must leave the two loads, the one
    // reload and the unset quit status as they were.
    for (const char* other : {"Server_settings", "reload", ""}) choose(other);
    EXPECT_EQ(window_->loaded.size(), 2u);
    EXPECT_EQ(window_->reloads, 1);
    EXPECT_FALSE(record_->quit_status.has_value());

    // Quitting gives the page its leave check first.
    choose("quit_app");
    EXPECT_EQ(window_->leave_asks, 1);
    EXPECT_FALSE(record_->quit_status.has_value());
    // Only the page's consent completes the quit, and the status is then 0.
    window_->page_lets_go();
    EXPECT_EQ(record_->quit_status, 0);
}

TEST_F(MenuEvents, AWindowBackFromTwoCrashesShowsTheSettingsSayingWhy) {
    // Nothing is remembered in this state, so the reason is appended to the built-in settings
    // address.
    EXPECT_EQ(fallback_page(*app_, *window_), "app://localhost/index.html?setup=1&reason=crash");
}

TEST_F(MenuEvents, WithoutTheMainWindowNothingHappens) {
    // Once closed, the window can no longer be looked up by its label. The handlers must cope with
    // that, and the test passes if both choices simply return.
    window_->closed();
    choose("server_settings");
    choose("reload_view");
    EXPECT_EQ(app_->get_window("main"), nullptr);
}

}  // namespace
}  // namespace velmora
