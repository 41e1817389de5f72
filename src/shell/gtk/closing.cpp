#include "shell/gtk/closing.h"

namespace shell::gtk {

namespace {

Window& window_of(gpointer data) { return *static_cast<Window*>(data); }

void on_close(WebKitWebView*, gpointer data) { window_of(data).page_lets_go(); }

void on_ready_to_show(WebKitWebView*, gpointer data) { window_of(data).ready_to_show(); }

}  // namespace

void report_closing(Window& window, GtkWidget*, WebKitWebView* view) {
    g_signal_connect(view, "close", G_CALLBACK(on_close), &window);
    g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), &window);
}

}  // namespace shell::gtk
