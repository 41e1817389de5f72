// The app's entry in the desktop's dock or task bar: progress shown on its
// icon, published on the session bus for the desktop entry `desktop_id`.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>

#include "shell/glib_ptr.h"

namespace shell::gtk {

class LauncherEntry {
public:
    explicit LauncherEntry(std::string desktop_id) : desktop_id_(std::move(desktop_id)) {}

    // A fraction from 0 to 1 shown on the icon, or none to hide it.
    void set_progress(std::optional<double> progress);

private:
    std::string desktop_id_;
    GObjectPtr<GDBusConnection> bus_;
    bool bus_tried_ = false;
};

}  // namespace shell::gtk
