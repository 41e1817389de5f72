// Downloads of the web context, reported to the shell (Host), which decides
// where each is saved, whether it may go ahead, and what the user is told;
// this side carries that out on the engine's download.
#pragma once

#include <webkit2/webkit2.h>

namespace shell {
class Host;
}

namespace shell::gtk {

void handle_downloads(WebKitWebContext* context, Host& host);

}  // namespace shell::gtk
