#include "app/connection_page.h"

#include <mutex>
#include <system_error>

#include "app/shell_state.h"
#include "shell/app.h"
#include "shell/builtin_origin.h"

namespace velmora {

std::string settings_page_url(const std::optional<std::string>& shell_url) {
    std::string url = shell_url ? *shell_url : shell::builtin_url("/index.html");
    url += url.find('?') == std::string::npos ? '?' : '&';
    url += "setup=1";
    return url;
}

std::optional<std::string> remembered_page(const shell::App& app) {
    ShellState* state = app.try_state<ShellState>();
    if (state == nullptr) return std::nullopt;
    try {
        std::lock_guard guard(state->lock);
        return state->shell_url;
    } catch (const std::system_error&) {
        return std::nullopt;  // a broken lock counts as nothing remembered
    }
}

// The page says why it is back: the server's page took the window down twice.
std::string fallback_page(shell::App& app, const shell::Window&) {
    return settings_page_url(remembered_page(app)) + "&reason=crash";
}

}  // namespace velmora
