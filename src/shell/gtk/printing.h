// Printing the shown page through WebKit's print operation and GTK's print dialog.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace shell::gtk {

// Shows the print dialog over `parent` for the page `view` shows and prints
// what the user chose there. A page's own window.print() needs none of
// this: WebKit's default handler shows the same dialog over the view's
// window and prints the frame that asked.
void print_page(WebKitWebView* view, GtkWindow* parent);

}  // namespace shell::gtk
