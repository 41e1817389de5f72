// The web view's context menu, cut down to what the shell offers; the
// user's choice of its item that opens a link in a new window is reported to
// the view's window.
#pragma once

#include <webkit2/webkit2.h>

namespace shell::gtk {

void offer_only_what_works(WebKitWebView* view);

}  // namespace shell::gtk
