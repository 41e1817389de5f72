// The app's launcher entry on the session bus: the Update signal of
// com.canonical.Unity.LauncherEntry, which docks and task bars of many
// desktops listen for to show a count badge and a progress bar on the icon
// of the desktop entry it names.
#pragma once

#include <gio/gio.h>

#include <string>

#include "shell/glib_ptr.h"
#include "shell/launcher.h"

namespace shell::gtk {

class LauncherEntry {
public:
    // `desktop_entry`: the id of the installed desktop entry, without ".desktop".
    explicit LauncherEntry(std::string desktop_entry) : desktop_entry_(std::move(desktop_entry)) {}
    // What was sent leaves before the process does.
    ~LauncherEntry();
    LauncherEntry(const LauncherEntry&) = delete;
    LauncherEntry& operator=(const LauncherEntry&) = delete;

    void show(const LauncherState& state);

private:
    std::string desktop_entry_;
    GObjectPtr<GDBusConnection> bus_;
    bool bus_tried_ = false;
    bool sent_ = false;
};

}  // namespace shell::gtk
