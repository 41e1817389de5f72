// A window's web notifications on the desktop's notification service
// (org.freedesktop.Notifications on the session bus), sent in the app's own
// name rather than WebKit's: the service's clicks and closes come back to
// the page, and a click brings the app's window forward.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "shell/linux/glib_ptr.h"
#include "shell/notifications.h"
#include "shell/backend.h"

namespace shell {
class Window;
}

namespace shell::gtk {

class PageNotifications {
public:
    PageNotifications(Window& window, WebKitWebView* view);
    // The window's notices leave the desktop with it: a click could no longer reach their page.
    ~PageNotifications();
    PageNotifications(const PageNotifications&) = delete;
    PageNotifications& operator=(const PageNotifications&) = delete;

private:
    struct Shown {
        GObjectPtr<WebKitNotification> page;
        guint32 id = 0;          // the service's, once it has answered
        guint32 replaces = 0;    // the service's id of the notice this one takes the place of
        bool sent = false;       // its turn came: the service is or was asked to show it
        bool withdrawn = false;  // closed by the page (or replaced) before the service answered
        std::string activation;  // the token the service gave for the next action
    };

    bool show(WebKitNotification* notification);
    bool connect_bus();
    void carry_out(const NotificationPacing::Step& step);
    // The notice `key` gives its place on the desktop to `successor`, and its page hears it closed.
    void hand_place(guint64 key, Shown& successor);
    void schedule_wake();
    // The page hears that its notification closed; this side forgets it.
    void close_on_page(guint64 key);
    void ask_capabilities(guint64 key);
    void send(guint64 key, bool body_markup);
    void delivered(guint64 key, guint32 id);
    void withdrawn(WebKitNotification* notification);
    void service_signal(const gchar* name, GVariant* parameters);
    Shown* find(guint32 id);
    void close_on_service(guint32 id);

    static gboolean on_show(WebKitWebView*, WebKitNotification* notification, gpointer self);
    static void on_page_closed(WebKitNotification* notification, gpointer self);

    Window& window_;
    GObjectPtr<WebKitWebView> view_;
    GObjectPtr<GDBusConnection> bus_;
    guint subscription_ = 0;
    GObjectPtr<GCancellable> cancellable_;
    std::map<guint64, Shown> shown_;  // by WebKit's id of the notification
    NotificationPacing pacing_;
    std::unique_ptr<Timer> wake_;
};

}  // namespace shell::gtk
