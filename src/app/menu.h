// The application menu: its setup hook, its event handler, and the address the
// "server settings" item brings the window back to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/menu.h"
#include "shell/result.h"

namespace shell {
class App;
class Window;
}

namespace velmora {

inline constexpr std::string_view kServerSettingsItem = "server_settings";
inline constexpr std::string_view kQuitAppItem = "quit_app";
inline constexpr std::string_view kReloadViewItem = "reload_view";
inline constexpr std::string_view kMainWindow = "main";

// Builds the two submenus and installs them as the application menu.
shell::Result<void> setup_menu(shell::App& app);

void on_menu_event(shell::App& app, const shell::MenuEvent& event);

// The remembered page address (or the built-in page when none was remembered)
// with "setup=1" added as a query parameter.
std::string settings_page_url(const std::optional<std::string>& shell_url);

// The connection page's address as the page last reported it, if it has.
std::optional<std::string> remembered_page(const shell::App& app);

// Where a window goes when its page cannot come back: the connection page in
// setup mode, as the menu's "server settings" item brings it.
std::string fallback_page(shell::App& app, const shell::Window& window);

}  // namespace velmora
