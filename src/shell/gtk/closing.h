// The toolkit's facts about a window going away, reported to the shell's
// Window: the close button, the page letting go (window.close(), or after
// its leave check), and a secondary window's first page being ready to show.
// The check coming on screen and going again is one of the page's dialogs,
// which the window itself shows.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/window.h"

namespace shell::gtk {

// Connects the signals with `window` as their data; its owner disconnects
// them by that pointer before the window goes.
void report_closing(Window& window, GtkWidget* toplevel, WebKitWebView* view);

}  // namespace shell::gtk
