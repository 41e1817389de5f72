#include "shell/gtk/notifications.h"

#include <algorithm>
#include <chrono>

#include "shell/window.h"
#include "shell/notifications.h"

namespace shell::gtk {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// The action a service invokes when the notice itself is clicked.
constexpr const char* kDefaultAction = "default";

// What an answer from the service is for; the answer may come after the window is gone.
struct Pending {
    PageNotifications* self;
    guint64 key;
};

// The answer to a call, or nothing when it failed or was cancelled
// (then `cancelled` says whether the caller is gone).
GVariantPtr finish(GObject* bus, GAsyncResult* result, bool& cancelled) {
    GError* raw_error = nullptr;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw_error));
    GErrorPtr error(raw_error);
    cancelled = error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
    return reply;
}

}  // namespace

PageNotifications::PageNotifications(Window& window, WebKitWebView* view)
    : window_(window), view_(retain(view)), cancellable_(adopt(g_cancellable_new())) {
    g_signal_connect(view, "show-notification", G_CALLBACK(on_show), this);
}

PageNotifications::~PageNotifications() {
    g_cancellable_cancel(cancellable_.get());
    g_signal_handlers_disconnect_by_data(view_.get(), this);
    bool closed = false;
    for (auto& [key, shown] : shown_) {
        g_signal_handlers_disconnect_by_data(shown.page.get(), this);
        if (shown.id != 0) close_on_service(shown.id);
        closed = closed || shown.id != 0;
    }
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
    bus_ = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (!bus_) return false;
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
    const guint64 key = webkit_notification_get_id(notification);
    if (shown_.count(key) != 0) return true;  // shown again: it is on the desktop already
    shown_[key].page = retain(notification);
    g_signal_connect(notification, "closed", G_CALLBACK(on_page_closed), this);
    carry_out(pacing_.arrive(key, NotificationPacing::Clock::now()));
    schedule_wake();
    return true;
}

void PageNotifications::carry_out(const NotificationPacing::Step& step) {
    if (step.dropped) close_on_page(*step.dropped);
    if (!step.send) return;
    auto sent = shown_.find(*step.send);
    if (sent == shown_.end()) return;
    sent->second.sent = true;
    if (step.replacing) hand_place(*step.replacing, sent->second);
    ask_capabilities(*step.send);
}

void PageNotifications::hand_place(guint64 key, Shown& successor) {
    auto old = shown_.find(key);
    if (old == shown_.end()) return;
    auto page = retain(old->second.page.get());
    g_signal_handlers_disconnect_by_data(page.get(), this);
    if (old->second.id != 0) {
        // The service changes the notice in place: it keeps its id and shows the successor's text.
        successor.replaces = old->second.id;
        shown_.erase(old);
    } else {
        old->second.withdrawn = true;  // not on the desktop yet: it leaves once the service answers
    }
    webkit_notification_close(page.get());
}

void PageNotifications::schedule_wake() {
    wake_.reset();
    const auto at = pacing_.wake_at();
    if (!at) return;
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(*at - NotificationPacing::Clock::now());
    wake_ = window_.start_timer(std::max(delay, std::chrono::milliseconds(0)), [this] {
        wake_.reset();
        carry_out(pacing_.due(NotificationPacing::Clock::now()));
        schedule_wake();
    });
}

void PageNotifications::close_on_page(guint64 key) {
    auto it = shown_.find(key);
    if (it == shown_.end()) return;
    GObjectPtr<WebKitNotification> page = std::move(it->second.page);
    shown_.erase(it);
    g_signal_handlers_disconnect_by_data(page.get(), this);
    webkit_notification_close(page.get());
}

void PageNotifications::ask_capabilities(guint64 key) {
    // Whether the body is read as markup decides how the page's text is sent.
    g_dbus_connection_call(
        bus_.get(), kService, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
        G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
        +[](GObject* bus, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            bool cancelled = false;
            GVariantPtr reply = finish(bus, result, cancelled);
            if (cancelled) return;
            bool markup = false;
            if (reply) {
                GVariantPtr capabilities(g_variant_get_child_value(reply.get(), 0));
                std::unique_ptr<const gchar*, GFreeDeleter> names(g_variant_get_strv(capabilities.get(), nullptr));
                for (const gchar** n = names.get(); *n != nullptr; ++n) markup = markup || g_str_equal(*n, "body-markup");
            }
            pending->self->send(pending->key, markup);
        },
        new Pending{this, key});
}

void PageNotifications::send(guint64 key, bool body_markup) {
    auto it = shown_.find(key);
    if (it == shown_.end()) return;
    if (it->second.withdrawn) {
        shown_.erase(it);
        pacing_.gone(key);
        return;
    }
    WebKitNotification* page = it->second.page.get();
    const DesktopNotice notice = desktop_notice(
        window_.app_manifest(), {webkit_notification_get_title(page), webkit_notification_get_body(page)}, body_markup);

    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", kDefaultAction);
    g_variant_builder_add(&actions, "s", "");  // not shown: the default action is the click on the notice
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(notice.desktop_entry.c_str()));
    g_dbus_connection_call(
        bus_.get(), kService, kPath, kInterface, "Notify",
        g_variant_new("(susssasa{sv}i)", notice.app_name.c_str(), it->second.replaces, notice.icon.c_str(),
                      notice.summary.c_str(),
                      notice.body.c_str(), &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
        +[](GObject* bus, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            bool cancelled = false;
            GVariantPtr reply = finish(bus, result, cancelled);
            if (cancelled) return;
            guint32 id = 0;
            if (reply) g_variant_get(reply.get(), "(u)", &id);
            pending->self->delivered(pending->key, id);
        },
        new Pending{this, key});
}

void PageNotifications::delivered(guint64 key, guint32 id) {
    auto it = shown_.find(key);
    if (it == shown_.end()) return;
    if (id == 0 || it->second.withdrawn) {
        // Refused by the service, or no longer wanted by the page.
        if (id != 0) close_on_service(id);
        const bool refused = !it->second.withdrawn;
        GObjectPtr<WebKitNotification> page = std::move(it->second.page);
        g_signal_handlers_disconnect_by_data(page.get(), this);
        shown_.erase(it);
        pacing_.gone(key);
        // A notice the desktop would not show is over for the page as well:
        // it hears it closed rather than waiting for ever.
        if (refused) webkit_notification_close(page.get());
        return;
    }
    it->second.id = id;
}

void PageNotifications::on_page_closed(WebKitNotification* notification, gpointer self) {
    static_cast<PageNotifications*>(self)->withdrawn(notification);
}

// The page closed it, or WebKit did for a newer one with the same tag.
void PageNotifications::withdrawn(WebKitNotification* notification) {
    auto it = shown_.find(webkit_notification_get_id(notification));
    if (it == shown_.end()) return;
    g_signal_handlers_disconnect_by_data(notification, this);
    pacing_.gone(it->first);
    if (!it->second.sent) {
        shown_.erase(it);  // it was waiting for its turn: the service never heard of it
        return;
    }
    if (it->second.id == 0) {
        it->second.withdrawn = true;  // closed once the service has answered
        return;
    }
    close_on_service(it->second.id);
    shown_.erase(it);
}

PageNotifications::Shown* PageNotifications::find(guint32 id) {
    for (auto& [key, shown] : shown_)
        if (shown.id == id && id != 0) return &shown;
    return nullptr;
}

void PageNotifications::close_on_service(guint32 id) {
    // Answered or not, nothing more is done with it.
    g_dbus_connection_call(bus_.get(), kService, kPath, kInterface, "CloseNotification", g_variant_new("(u)", id),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void PageNotifications::service_signal(const gchar* name, GVariant* parameters) {
    if (g_str_equal(name, "ActivationToken") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        guint32 id = 0;
        const gchar* token = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &token);
        if (Shown* shown = find(id)) shown->activation = token;
    } else if (g_str_equal(name, "ActionInvoked") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        guint32 id = 0;
        const gchar* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        Shown* shown = find(id);
        if (shown == nullptr || !g_str_equal(action, kDefaultAction)) return;
        // The notification may go while the window comes forward: keep it until the page is told.
        auto page = retain(shown->page.get());
        const std::string token = std::move(shown->activation);
        shown->activation.clear();
        // The click is the user asking for the window whose page told them;
        // the click's token lets it take the focus.
        window_.notification_clicked({token});
        webkit_notification_clicked(page.get());
    } else if (g_str_equal(name, "NotificationClosed") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 id = 0, reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        for (auto it = shown_.begin(); it != shown_.end(); ++it) {
            if (it->second.id != id || id == 0) continue;
            // Expired, dismissed or gone with a click: the page hears it closed.
            GObjectPtr<WebKitNotification> page = std::move(it->second.page);
            pacing_.gone(it->first);
            shown_.erase(it);
            g_signal_handlers_disconnect_by_data(page.get(), this);
            webkit_notification_close(page.get());
            return;
        }
    }
}

}  // namespace shell::gtk
