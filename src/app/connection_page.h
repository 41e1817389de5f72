// The connection page as the rest of the program reaches it: the address it
// last reported, the way back to it in setup mode (the menu's "server
// settings", the error page's button), and the fallback for a window whose
// page cannot come back.
#pragma once

#include <optional>
#include <string>

namespace shell {
class App;
class Window;
}

namespace velmora {

// The remembered page address (or the built-in page when none was remembered)
// with "setup=1" added as a query parameter.
std::string settings_page_url(const std::optional<std::string>& shell_url);

// The connection page's address as the page last reported it, if it has.
std::optional<std::string> remembered_page(const shell::App& app);

// Where a window goes when its page cannot come back: the connection page in
// setup mode, saying why.
std::string fallback_page(shell::App& app, const shell::Window& window);

}  // namespace velmora
