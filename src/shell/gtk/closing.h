// The toolkit's facts about a secondary window coming and going, reported to
// the shell's Window: its first page being ready to show, and the page
// letting go (window.close()).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/window.h"

namespace shell::gtk {

// Connects the signals with `window` as their data; its owner disconnects
// them by that pointer before the window goes.
void report_closing(Window& window, GtkWidget* toplevel, WebKitWebView* view);

}  // namespace shell::gtk
