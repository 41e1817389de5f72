#include "shell/gtk/launcher.h"

#include "shell/linux/launcher_entry.h"

namespace shell::gtk {

LauncherEntry::~LauncherEntry() {
    if (sent_) g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
}

void LauncherEntry::show(const LauncherState& state) {
    // Connected at the first news, not at start; without a session bus
    // there is nobody to tell, now or later.
    if (!bus_tried_) {
        bus_tried_ = true;
        bus_ = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    }
    if (!bus_) return;
    const LauncherUpdate update = launcher_update(desktop_entry_, state);
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(update.count));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(update.count_visible));
    g_variant_builder_add(&properties, "{sv}", "progress", g_variant_new_double(update.progress));
    g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(update.progress_visible));
    // A broadcast: every dock that listens hears it. A failure (the bus gone)
    // leaves the badge as it was; the next change tries again.
    GVariant* parameters = g_variant_new("(sa{sv})", update.app_uri.c_str(), &properties);
    if (g_dbus_connection_emit_signal(bus_.get(), nullptr, update.path.c_str(), kLauncherEntryInterface,
                                      kLauncherEntrySignal, parameters, nullptr))
        sent_ = true;
}

}  // namespace shell::gtk
