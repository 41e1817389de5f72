// The app's launcher entry on the session bus: sends the Update signals that
// shell/linux/launcher_entry.h shapes.
#pragma once

#include <gio/gio.h>

#include <string>

#include "shell/linux/glib_ptr.h"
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
