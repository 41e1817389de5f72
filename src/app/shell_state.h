// What the running app keeps in memory between calls: the address at which
// the connection page last reported itself, so the menu can bring the window
// back to it, and the settings it goes by.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "app/config.h"

namespace velmora {

struct ShellState {
    std::mutex lock;
    std::optional<std::string> shell_url;
    // Read from disk once, then kept by the commands that change the file:
    // every load asks which origin is the server's, and the answer must not
    // cost a file read each time.
    std::optional<DesktopConfig> settings;
};

}  // namespace velmora
