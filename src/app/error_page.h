// The page a window shows when the server's page could not be loaded: what
// happened in plain words, the address, and the two ways on (try again, or
// change the server). It holds no script and lives at the failed address, so
// it reaches no command.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/navigation.h"

namespace shell {
class App;
}

namespace velmora {

// The page for `failure`; "Настройки сервера…" leads to `settings_url`.
std::string error_page(const shell::LoadFailure& failure, std::string_view settings_url);

// The error page's status line while it waits to try again by itself: the
// seconds left, or none while the attempt runs.
std::string retry_status(std::optional<int> seconds);

// The hook installed with the application builder.
std::optional<std::string> on_load_failed(shell::App& app, const shell::LoadFailure& failure);

}  // namespace velmora
