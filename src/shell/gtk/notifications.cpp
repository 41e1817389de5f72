/*
 * Carries web notifications between WebKit, the shell's NotificationCentre and the D-Bus
 * notification service. A page's request enters through show(), which keeps the WebKit object in
 * pages_ and hands its text to centre_; the centre acts through the Poster overrides, and the
 * service's replies and signals are passed back to it. Calls that expect an answer are
 * asynchronous and share cancellable_, which the destructor cancels so that late callbacks leave
 * the centre alone. The bus is connected at the first notification, and the overrides that call
 * the service rely on that.
 */
#include "shell/gtk/notifications.h"

#include <memory>

namespace shell::gtk {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// The action a service invokes when the notice itself is clicked.
constexpr const char* kDefaultAction = "default";

// What an answer from the service is for; the answer may come after the window is gone.
struct Pending {
    // A bare pointer, valid only while the call has not been cancelled: callbacks check that
    // before using it.
    NotificationCentre* centre;
    NotificationCentre::Key key;
};

// The answer to a call, or nothing when it failed or was cancelled
// (then `cancelled` says whether the caller is gone).
GVariantPtr finish(GObject* bus, GAsyncResult* result, bool& cancelled) {
    GError* raw_error = nullptr;
    // A null reply with `cancelled` false is a plain failure, which the callers still report to
    // the centre.
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw_error));
    GErrorPtr error(raw_error);
    cancelled = error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
    return reply;
}

// A std::string must not be built from a null pointer, so null becomes empty text.
std::string text_of(const gchar* text) { return text != nullptr ? text : ""; }

}  // namespace

// centre_ is the last member, so it is built after, and destroyed before, the bus, the cancellable
// and the map that the overrides use.
PageNotifications::PageNotifications(Window& window, WebKitWebView* view)
    : view_(retain(view)), cancellable_(adopt(g_cancellable_new())), centre_(window, *this) {
    g_signal_connect(view, "show-notification", G_CALLBACK(on_show), this);
}

PageNotifications::~PageNotifications() {
    // Cancelled before anything else: callbacks still to run then return without touching centre_,
    // which will be gone.
    g_cancellable_cancel(cancellable_.get());
    g_signal_handlers_disconnect_by_data(view_.get(), this);
    // Disconnected before close_all(), so that closing a notification there does not come back
    // through on_page_closed().
    for (auto& [key, page] : pages_) g_signal_handlers_disconnect_by_data(page.get(), this);
    const bool closed = centre_.close_all();
    if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
    // The last window may be going with the process: the closes leave first.
    if (closed) g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
}

gboolean PageNotifications::on_show(WebKitWebView*, WebKitNotification* notification, gpointer self) {
    return static_cast<PageNotifications*>(self)->show(notification);
}

bool PageNotifications::connect_bus() {
    if (bus_) return true;
    GError* raw_error = nullptr;
    // A failure leaves bus_ empty, so the next notification tries again.
    bus_ = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (!bus_) return false;
    // No signal name is given, so the service's signals on this path all arrive at one handler. It
    // holds a bare `this`, hence the unsubscribe in the destructor.
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_.get(), kService, kInterface, nullptr, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GVariant* parameters,
            gpointer self) { static_cast<PageNotifications*>(self)->service_signal(name, parameters); },
        this, nullptr);
    return true;
}

bool PageNotifications::show(WebKitNotification* notification) {
    // Without a session bus WebKit tries its own way, which has none either.
    if (!connect_bus()) return false;
    const Key key = webkit_notification_get_id(notification);
    // Already in hand: going on would connect "closed" a second time. True tells WebKit the
    // notification is dealt with.
    if (centre_.knows(key)) return true;
    // Stored before the centre hears of it, so that a call back into close_on_page() from shown()
    // would find it.
    pages_[key] = retain(notification);
    g_signal_connect(notification, "closed", G_CALLBACK(on_page_closed), this);
    centre_.shown(key, {text_of(webkit_notification_get_title(notification)),
                        text_of(webkit_notification_get_body(notification))});
    return true;
}

// Takes the notification out of pages_ and disconnects its handlers; the returned pointer keeps it
// alive for the caller. It is empty for an unknown key.
GObjectPtr<WebKitNotification> PageNotifications::release(Key key) {
    auto it = pages_.find(key);
    if (it == pages_.end()) return {};
    GObjectPtr<WebKitNotification> page = std::move(it->second);
    pages_.erase(it);
    g_signal_handlers_disconnect_by_data(page.get(), this);
    return page;
}

void PageNotifications::ask_capabilities(Key key) {
    g_dbus_connection_call(
        bus_.get(), kService, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
        G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
        +[](GObject* bus, GAsyncResult* result, gpointer data) {
            // Owns the request's data from here on, so it is freed on the cancelled path too.
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            bool cancelled = false;
            GVariantPtr reply = finish(bus, result, cancelled);
            if (cancelled) return;
            bool markup = false;
            if (reply) {
                GVariantPtr capabilities(g_variant_get_child_value(reply.get(), 0));
                // Only the array is freed: the strings belong to `capabilities`, which must
                // outlive `names`.
                std::unique_ptr<const gchar*, GFreeDeleter> names(g_variant_get_strv(capabilities.get(), nullptr));
                for (const gchar** n = names.get(); *n != nullptr; ++n) markup = markup || g_str_equal(*n, "body-markup");
            }
            // A failed call also reports, with markup false, so the centre gets an answer either
            // way. A list of "body" and "body-markup" gives true, "body" alone false.
            pending->centre->capabilities(pending->key, markup);
        },
        new Pending{&centre_, key});
}

void PageNotifications::post(Key key, const DesktopNotice& notice, DesktopId replaces) {
    GVariantBuilder actions;
    // Actions go as pairs of key and label, so the two strings added here make one action.
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", kDefaultAction);
    g_variant_builder_add(&actions, "s", "");  // not shown: the default action is the click on the notice
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(notice.desktop_entry.c_str()));
    // The arguments follow the signature in order: app name, id to replace (0 for a new notice),
    // icon, summary, body, actions, hints, and -1 to leave the expiry to the service.
    // g_variant_new() consumes both builders, so neither is cleared here.
    g_dbus_connection_call(
        bus_.get(), kService, kPath, kInterface, "Notify",
        g_variant_new("(susssasa{sv}i)", notice.app_name.c_str(), replaces, notice.icon.c_str(),
                      notice.summary.c_str(), notice.body.c_str(), &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
        +[](GObject* bus, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            bool cancelled = false;
            GVariantPtr reply = finish(bus, result, cancelled);
            if (cancelled) return;
            // Stays 0 when the call failed; the service does not give 0 as an id.
            guint32 id = 0;
            if (reply) g_variant_get(reply.get(), "(u)", &id);
            pending->centre->delivered(pending->key, id);
        },
        new Pending{&centre_, key});
}

// Sent without cancellable_, so that a close asked for by the destructor still goes out after the
// cancel there.
void PageNotifications::close_on_service(DesktopId id) {
    // Answered or not, nothing more is done with it.
    g_dbus_connection_call(bus_.get(), kService, kPath, kInterface, "CloseNotification", g_variant_new("(u)", id),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void PageNotifications::close_on_page(Key key) {
    // release() disconnects first, so this close is not reported back to the centre as the page's
    // own.
    if (GObjectPtr<WebKitNotification> page = release(key)) webkit_notification_close(page.get());
}

void PageNotifications::click_on_page(Key key) {
    auto it = pages_.find(key);
    // The notification may have been released before the click arrived; then there is nothing to
    // tell.
    if (it == pages_.end()) return;
    // The page's handler may close it: it stays until the page is told.
    GObjectPtr<WebKitNotification> page = retain(it->second.get());
    webkit_notification_clicked(page.get());
}

void PageNotifications::on_page_closed(WebKitNotification* notification, gpointer self) {
    auto* notifications = static_cast<PageNotifications*>(self);
    // Read before release(), which gives up this side's reference.
    const Key key = webkit_notification_get_id(notification);
    notifications->release(key);
    notifications->centre_.closed_by_page(key);
}

// The subscription does not filter by id, so ids are passed on as they come and matching them is
// left to the centre. Each signal's type is checked before unpacking, because g_variant_get()
// requires the format to match.
void PageNotifications::service_signal(const gchar* name, GVariant* parameters) {
    if (g_str_equal(name, "ActivationToken") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        guint32 id = 0;
        const gchar* token = nullptr;
        // "&s" borrows the string from `parameters`: it is valid only during this call.
        g_variant_get(parameters, "(u&s)", &id, &token);
        centre_.activation_token(id, token);
    } else if (g_str_equal(name, "ActionInvoked") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        guint32 id = 0;
        const gchar* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        if (g_str_equal(action, kDefaultAction)) centre_.clicked(id);
    } else if (g_str_equal(name, "NotificationClosed") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 id = 0, reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        centre_.closed_by_service(id);
    }
}

}  // namespace shell::gtk
