#include "shell/gtk/file_drag.h"

#include <chrono>
#include <string>

#include "shell/app.h"

namespace shell::gtk {

namespace {

// The handler the engine connected for `signal` as the view was made.
gulong engine_handler(GtkWidget* view, const char* signal) {
    return g_signal_handler_find(view, G_SIGNAL_MATCH_ID, g_signal_lookup(signal, GTK_TYPE_WIDGET), 0, nullptr,
                                 nullptr, nullptr);
}

GdkDragAction copy_action(GdkDragContext* context) {
    return (gdk_drag_context_get_actions(context) & GDK_ACTION_COPY) != 0 ? GDK_ACTION_COPY
                                                                          : gdk_drag_context_get_suggested_action(context);
}

// A hold on the drag for an answer that comes later (std::function copies it).
std::shared_ptr<GdkDragContext> hold(GdkDragContext* context) {
    return {static_cast<GdkDragContext*>(g_object_ref(context)), g_object_unref};
}

}  // namespace

FileDrag::FileDrag(Window& window, WebKitWebView* view) : window_(window), view_(retain(GTK_WIDGET(view))) {
    // Looked up before this connects its own.
    engine_motion_ = engine_handler(view_.get(), "drag-motion");
    engine_drop_ = engine_handler(view_.get(), "drag-drop");
    // The engine asks for the drag's data as the drag comes in; its answers
    // reach the view's handlers, this one after the engine's.
    g_signal_connect(view_.get(), "drag-data-received", G_CALLBACK(on_data_received), this);
    g_signal_connect(view_.get(), "drag-motion", G_CALLBACK(on_motion), this);
    g_signal_connect(view_.get(), "drag-leave", G_CALLBACK(on_leave), this);
    g_signal_connect(view_.get(), "drag-drop", G_CALLBACK(on_drop), this);
}

FileDrag::~FileDrag() {
    release();
    g_signal_handlers_disconnect_by_data(view_.get(), this);
}

void FileDrag::release() {
    leave_.reset();
    if (!taken_) return;
    taken_.reset();
    if (engine_motion_ != 0) g_signal_handler_unblock(view_.get(), engine_motion_);
    if (engine_drop_ != 0) g_signal_handler_unblock(view_.get(), engine_drop_);
}

void FileDrag::on_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                                guint, gpointer self) {
    auto* drag = static_cast<FileDrag*>(self);
    if (drag->taken_.get() == context) return;
    // A drag of this process's own (the page's text or link) stays the engine's.
    if (gtk_drag_get_source_widget(context) != nullptr) return;
    if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string("text/uri-list")) return;
    gint length = 0;
    const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
    if (bytes == nullptr || length <= 0) return;
    const std::string uri_list(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    if (!drag->window_.file_drag_entered(uri_list)) return;
    drag->release();
    drag->taken_ = retain(context);
    if (drag->engine_motion_ != 0) g_signal_handler_block(drag->view_.get(), drag->engine_motion_);
    if (drag->engine_drop_ != 0) g_signal_handler_block(drag->view_.get(), drag->engine_drop_);
}

gboolean FileDrag::on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer self) {
    auto* drag = static_cast<FileDrag*>(self);
    if (drag->taken_.get() != context) return FALSE;
    drag->leave_.reset();
    drag->window_.file_drag_moved(x, y, [context = hold(context), time](bool accepted) {
        gdk_drag_status(context.get(), accepted ? copy_action(context.get()) : static_cast<GdkDragAction>(0), time);
    });
    return TRUE;
}

void FileDrag::on_leave(GtkWidget*, GdkDragContext* context, guint, gpointer self) {
    auto* drag = static_cast<FileDrag*>(self);
    if (drag->taken_.get() != context) return;
    // The engine hears the leave as well (its handler is never set aside):
    // it forgets the drag it began to take in, and takes the next one.
    drag->leave_ = drag->window_.app().start_timer(std::chrono::milliseconds(0), [drag] {
        drag->window_.file_drag_left();
        drag->release();
    });
}

gboolean FileDrag::on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer self) {
    auto* drag = static_cast<FileDrag*>(self);
    if (drag->taken_.get() != context) return FALSE;
    drag->window_.files_dropped(x, y, [context = hold(context), time](bool taken) {
        gtk_drag_finish(context.get(), taken, FALSE, time);
    });
    drag->release();
    return TRUE;
}

}  // namespace shell::gtk
