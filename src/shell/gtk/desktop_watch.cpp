/*
 * Connects to the system and session buses asynchronously, then turns D-Bus signals into calls on
 * the Host. The system bus path reports a wake from sleep. The session bus path first subscribes
 * to setting changes and then asks for the current color scheme, and both answers meet in
 * report_scheme. One cancellable covers the pending calls, so a late callback can tell that the
 * object behind its pointer is gone.
 */
#include "shell/gtk/desktop_watch.h"

namespace shell::gtk {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

}  // namespace

DesktopWatch::DesktopWatch(Host& host) : host_(host), cancellable_(adopt(g_cancellable_new())) {
    g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_.get(), on_system_bus, this);
    g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), on_session_bus, this);
}

DesktopWatch::~DesktopWatch() {
    // Calls still pending finish after this object is destroyed, with `this` as their data.
    // Cancelling makes their finish functions fail, and the callbacks then return before they
    // touch that pointer.
    g_cancellable_cancel(cancellable_.get());
    // An id of 0 means the bus never arrived, so the connection may be null and there is nothing
    // to unsubscribe.
    if (sleep_watch_ != 0) g_dbus_connection_signal_unsubscribe(system_.get(), sleep_watch_);
    if (setting_watch_ != 0) g_dbus_connection_signal_unsubscribe(session_.get(), setting_watch_);
}

void DesktopWatch::on_system_bus(GObject*, GAsyncResult* result, gpointer data) {
    GError* raw_error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &raw_error);
    GErrorPtr error(raw_error);
    if (bus == nullptr) return;  // cancelled, or no system bus: no word of sleep
    auto* self = static_cast<DesktopWatch*>(data);
    self->system_ = adopt(bus);
    self->sleep_watch_ = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
        "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_sleep, self, nullptr);
}

void DesktopWatch::on_session_bus(GObject*, GAsyncResult* result, gpointer data) {
    GError* raw_error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &raw_error);
    GErrorPtr error(raw_error);
    if (bus == nullptr) return;
    auto* self = static_cast<DesktopWatch*>(data);
    self->session_ = adopt(bus);
    self->setting_watch_ = g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPortalPath,
                                                              nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_setting, self,
                                                              nullptr);
    // Asked after subscribing, so a change made while the read is under way still arrives as a
    // signal.
    self->read_scheme(false);
}

void DesktopWatch::read_scheme(bool old_call) {
    // Remembered for on_read, which falls back to Read only after ReadOne; a failing Read
    // therefore cannot start another round.
    read_old_ = old_call;
    g_dbus_connection_call(session_.get(), kPortal, kPortalPath, kSettings, old_call ? "Read" : "ReadOne",
                           g_variant_new("(ss)", kAppearance, kColorScheme), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           cancellable_.get(), on_read, this);
}

void DesktopWatch::on_read(GObject* bus, GAsyncResult* result, gpointer data) {
    GError* raw_error = nullptr;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw_error));
    GErrorPtr error(raw_error);
    // Checked before `data` is used, since cancellation comes from the destructor.
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    auto* self = static_cast<DesktopWatch*>(data);
    if (!reply) {
        // A portal older than ReadOne answers Read only; no portal at all
        // leaves the toolkit's own setting.
        if (!self->read_old_ && error && g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD))
            self->read_scheme(true);
        return;
    }
    GVariantPtr value(g_variant_get_child_value(reply.get(), 0));
    self->report_scheme(value.get());
}

void DesktopWatch::on_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                            GVariant* parameters, gpointer self) {
    // g_variant_get needs a matching type, so a signal of another shape is dropped first.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean going = TRUE;
    g_variant_get(parameters, "(b)", &going);
    // logind sends true before the sleep and false after it; only the latter is a wake.
    if (!going) static_cast<DesktopWatch*>(self)->host_.resumed();
}

void DesktopWatch::on_setting(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                              GVariant* parameters, gpointer self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const gchar* space = nullptr;
    const gchar* key = nullptr;
    GVariant* raw_value = nullptr;
    // The two strings are borrowed from `parameters`, while the value comes with a reference of
    // its own, which `value` releases.
    g_variant_get(parameters, "(&s&sv)", &space, &key, &raw_value);
    GVariantPtr value(raw_value);
    if (g_strcmp0(space, kAppearance) == 0 && g_strcmp0(key, kColorScheme) == 0)
        static_cast<DesktopWatch*>(self)->report_scheme(value.get());
}

void DesktopWatch::report_scheme(GVariant* value) {
    // Each pass takes the inner value before the outer one is released. A Read reply holding 1
    // inside two variants is unwrapped twice and reports Dark; a bare number skips the loop.
    GVariantPtr held(g_variant_ref(value));
    while (g_variant_is_of_type(held.get(), G_VARIANT_TYPE_VARIANT)) held.reset(g_variant_get_variant(held.get()));
    if (!g_variant_is_of_type(held.get(), G_VARIANT_TYPE_UINT32)) return;
    switch (g_variant_get_uint32(held.get())) {
        case 1: return host_.color_scheme_changed(ColorScheme::Dark);
        case 2: return host_.color_scheme_changed(ColorScheme::Light);
        // 0 and numbers outside 1 and 2 count as no preference.
        default: return host_.color_scheme_changed(ColorScheme::NoPreference);
    }
}

}  // namespace shell::gtk
