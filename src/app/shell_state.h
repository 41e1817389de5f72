// The address at which the connection page last reported itself, so the menu
// can bring the window back to it. Lives in memory only.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace velmora {

struct ShellState {
    std::mutex lock;
    std::optional<std::string> shell_url;
};

}  // namespace velmora
