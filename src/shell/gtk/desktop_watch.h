// What the desktop says over D-Bus that the shell acts on: the machine
// waking from sleep (logind, on the system bus) and the light or dark
// preference (the settings portal, on the session bus). Reported to Host as
// it comes; a bus or service that is not there reports nothing.
#pragma once

#include <gio/gio.h>

#include "shell/backend.h"
#include "shell/linux/glib_ptr.h"

namespace shell::gtk {

class DesktopWatch {
public:
    explicit DesktopWatch(Host& host);
    ~DesktopWatch();
    DesktopWatch(const DesktopWatch&) = delete;
    DesktopWatch& operator=(const DesktopWatch&) = delete;

private:
    static void on_system_bus(GObject*, GAsyncResult* result, gpointer self);
    static void on_session_bus(GObject*, GAsyncResult* result, gpointer self);
    static void on_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                         gpointer self);
    static void on_setting(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer self);
    static void on_read(GObject* bus, GAsyncResult* result, gpointer self);
    // The portal's value for color-scheme, however deep in variants.
    void report_scheme(GVariant* value);
    // Asks the portal for the current value; `old_call`: through the older
    // Read, which wraps the value once more.
    void read_scheme(bool old_call);

    Host& host_;
    GObjectPtr<GCancellable> cancellable_;
    GObjectPtr<GDBusConnection> system_;
    GObjectPtr<GDBusConnection> session_;
    guint sleep_watch_ = 0;
    guint setting_watch_ = 0;
    bool read_old_ = false;  // the current value asked through Read
};

}  // namespace shell::gtk
