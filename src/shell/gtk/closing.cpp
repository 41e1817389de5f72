#include "shell/gtk/closing.h"

namespace shell::gtk {

namespace {

Window& window_of(gpointer data) { return *static_cast<Window*>(data); }

// The window manager's close request: the shell decides, GTK never destroys
// the window by itself.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    window_of(data).close_requested_by_user();
    return TRUE;
}

void on_close(WebKitWebView*, gpointer data) { window_of(data).page_lets_go(); }

void on_ready_to_show(WebKitWebView*, gpointer data) { window_of(data).ready_to_show(); }

}  // namespace

void report_closing(Window& window, GtkWidget* toplevel, WebKitWebView* view) {
    g_signal_connect(toplevel, "delete-event", G_CALLBACK(on_delete), &window);
    g_signal_connect(view, "close", G_CALLBACK(on_close), &window);
    g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), &window);
}

}  // namespace shell::gtk
