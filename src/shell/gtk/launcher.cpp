#include "shell/gtk/launcher.h"

namespace shell::gtk {

namespace {

constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
constexpr const char* kObjectPath = "/ru/velmora/desktop/LauncherEntry";

}  // namespace

void LauncherEntry::set_progress(std::optional<double> progress) {
    if (!bus_tried_) {
        bus_tried_ = true;
        // Without a session bus there is no dock to tell.
        bus_ = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    }
    if (!bus_) return;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "progress", g_variant_new_double(progress.value_or(0.0)));
    g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(progress.has_value()));
    const std::string app_uri = "application://" + desktop_id_ + ".desktop";
    g_dbus_connection_emit_signal(bus_.get(), nullptr, kObjectPath, kInterface, "Update",
                                  g_variant_new("(sa{sv})", app_uri.c_str(), &properties), nullptr);
}

}  // namespace shell::gtk
