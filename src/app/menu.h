// The application menu: its setup hook and its event handler.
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

}  // namespace velmora
