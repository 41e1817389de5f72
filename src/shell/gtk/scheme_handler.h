// The built-in origin as the web context's custom URI scheme: each request is
// answered from the app's embedded file table.
#pragma once

#include <webkit2/webkit2.h>

namespace shell {
class Host;
}

namespace shell::gtk {

void serve_builtin_scheme(WebKitWebContext* context, const Host& host);

}  // namespace shell::gtk
