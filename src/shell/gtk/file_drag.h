// Drags of files from other programs (a file manager) onto a window's web
// view. WebKitGTK hands such a drop to the page with no file in it (its
// text/uri-list reaches the page's process without the files' names, with
// the web process sandbox on or off), so the window takes these drags from
// the engine: this translates the view's XDND signals into the window's
// file_drag_*() events, and the window's verdicts back into the drag's
// status and finish.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "shell/linux/glib_ptr.h"
#include "shell/window.h"

namespace shell::gtk {

class FileDrag {
public:
    FileDrag(Window& window, WebKitWebView* view);
    ~FileDrag();
    FileDrag(const FileDrag&) = delete;
    FileDrag& operator=(const FileDrag&) = delete;

private:
    static void on_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                                 guint, gpointer self);
    static gboolean on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer self);
    static void on_leave(GtkWidget*, GdkDragContext* context, guint, gpointer self);
    static gboolean on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer self);
    // The drag is the window's no more: the engine hears the next one.
    void release();

    Window& window_;
    GObjectPtr<GtkWidget> view_;
    // The engine's own handlers of a drag's moves and its drop, set aside
    // while the window has a drag (they would answer first, and alone).
    gulong engine_motion_ = 0;
    gulong engine_drop_ = 0;
    GObjectPtr<GdkDragContext> taken_;  // the drag the window has
    // GTK reports a drag's leaving before its drop: the leave counts once
    // no drop has followed.
    std::unique_ptr<Timer> leave_;
};

}  // namespace shell::gtk
