// Where a page's new window opens: a window of the app for the saved
// server's own origin (the webmail's compose, message and print windows,
// logged in like the main window), the user's browser for anything else.
#pragma once

#include <string_view>

namespace shell {
class App;
}

namespace velmora {

// The hook installed with the application builder: true only for exactly the
// saved server's origin. Reads the saved address afresh, since the user may
// change servers while the app runs.
bool on_new_window(shell::App& app, std::string_view origin);

}  // namespace velmora
