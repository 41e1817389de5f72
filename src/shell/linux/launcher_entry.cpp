/*
 * Turns a launcher state into the fields of one Update signal; it sends nothing itself.
 */
#include "shell/linux/launcher_entry.h"

namespace shell {

LauncherUpdate launcher_update(std::string_view desktop_entry, const LauncherState& state) {
    LauncherUpdate update;
    // An object path takes letters, digits and "_" between its slashes.
    update.path = "/";
    for (char c : desktop_entry) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        // org.example.my-app gives /org/example/my_app.
        update.path += c == '.' ? '/' : plain ? c : '_';
    }
    update.path += "/LauncherEntry";
    update.app_uri = "application://" + std::string(desktop_entry) + ".desktop";
    update.count = state.count.value_or(0);
    // A count of zero or less hides the badge, whereas progress shows whenever it is set, even at
    // 0.
    update.count_visible = update.count > 0;
    update.progress = state.progress.value_or(0);
    update.progress_visible = state.progress.has_value();
    return update;
}

}  // namespace shell
