// A window's web notifications on the desktop's notification service
// (org.freedesktop.Notifications on the session bus), sent in the app's own
// name rather than WebKit's. What happens to each is the shell's
// NotificationCentre's to decide; this side reports WebKit's notifications
// and the service's answers and signals to it, and carries out its steps.
#pragma once

#include <map>

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "shell/linux/glib_ptr.h"
#include "shell/backend.h"

namespace shell {
class Window;
}

namespace shell::gtk {

class PageNotifications final : private NotificationCentre::Poster {
public:
    PageNotifications(Window& window, WebKitWebView* view);
    ~PageNotifications() override;
    PageNotifications(const PageNotifications&) = delete;
    PageNotifications& operator=(const PageNotifications&) = delete;

private:
    using Key = NotificationCentre::Key;
    using DesktopId = NotificationCentre::DesktopId;

    bool show(WebKitNotification* notification);
    bool connect_bus();
    void service_signal(const gchar* name, GVariant* parameters);
    // The page's notification `key`, whose signals no longer reach this side.
    GObjectPtr<WebKitNotification> release(Key key);

    void ask_capabilities(Key key) override;
    void post(Key key, const DesktopNotice& notice, DesktopId replaces) override;
    void close_on_service(DesktopId id) override;
    void close_on_page(Key key) override;
    void click_on_page(Key key) override;

    static gboolean on_show(WebKitWebView*, WebKitNotification* notification, gpointer self);
    static void on_page_closed(WebKitNotification* notification, gpointer self);

    GObjectPtr<WebKitWebView> view_;
    GObjectPtr<GDBusConnection> bus_;
    guint subscription_ = 0;
    GObjectPtr<GCancellable> cancellable_;
    std::map<Key, GObjectPtr<WebKitNotification>> pages_;  // by WebKit's id of the notification
    NotificationCentre centre_;
};

}  // namespace shell::gtk
