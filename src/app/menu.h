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

// "window.location.replace(<address as a JSON string literal>)", or nothing
// when the address cannot be encoded (it is not valid UTF-8).
std::optional<std::string> replace_location_script(std::string_view url);

}  // namespace velmora
