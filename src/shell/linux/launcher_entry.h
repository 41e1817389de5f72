// The launcher entry as Linux docks read it: the Update signal of
// com.canonical.Unity.LauncherEntry on the session bus, which docks and task
// bars of many desktops listen for to show a count badge and a progress bar
// on the icon of the desktop entry it names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/launcher.h"

namespace shell {

// The D-Bus interface and signal docks listen for.
inline constexpr const char* kLauncherEntryInterface = "com.canonical.Unity.LauncherEntry";
inline constexpr const char* kLauncherEntrySignal = "Update";

// One Update of the launcher entry interface, as docks read it.
struct LauncherUpdate {
    std::string path;     // the object path the signal comes from
    std::string app_uri;  // "application://" and the desktop entry's file name
    std::int64_t count = 0;
    bool count_visible = false;
    double progress = 0;
    bool progress_visible = false;

    bool operator==(const LauncherUpdate&) const = default;
};

// The whole state every time, so that a dock that missed an earlier update
// still shows the right thing. `desktop_entry` is the entry's id without ".desktop".
LauncherUpdate launcher_update(std::string_view desktop_entry, const LauncherState& state);

}  // namespace shell
