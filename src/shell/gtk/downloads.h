// Downloads of the web context: each is saved under a name the shell claims
// in the download directory, and its end, whole or failed, is told to the
// user in the window it came from.
#pragma once

#include <webkit2/webkit2.h>

namespace shell {
class App;
}

namespace shell::gtk {

void handle_downloads(WebKitWebContext* context, App& app);

}  // namespace shell::gtk
