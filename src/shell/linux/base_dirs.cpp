// The user's directories on Linux (shell/path_resolver.h): the XDG base
// directories, as GLib reports them.
#include "shell/path_resolver.h"

#include <glib.h>

namespace shell {

namespace {

std::optional<std::filesystem::path> non_empty(const char* dir) {
    if (dir == nullptr || *dir == '\0') return std::nullopt;
    return std::filesystem::path(dir);
}

// $XDG_CONFIG_DIRS, or /etc/xdg when it is unset or empty.
std::vector<std::filesystem::path> system_config_dirs() {
    std::vector<std::filesystem::path> dirs;
    for (const gchar* const* dir = g_get_system_config_dirs(); dir != nullptr && *dir != nullptr; ++dir)
        if (**dir != '\0') dirs.emplace_back(*dir);
    return dirs;
}

// The user's cache folder as the environment names it, read as GLib would
// ($XDG_CACHE_HOME, or ~/.cache) but without GLib's answer, which it keeps
// for the whole run from the first question: the backend may point the
// engine's processes at a folder of the app's own before they ask.
std::optional<std::filesystem::path> user_cache_dir() {
    if (const char* set = g_getenv("XDG_CACHE_HOME"); set != nullptr && *set != '\0') return std::filesystem::path(set);
    const auto home = user_home_dir();
    if (!home) return std::nullopt;
    return *home / ".cache";
}

}  // namespace

BaseDirs user_base_dirs() {
    return BaseDirs{
        non_empty(g_get_user_config_dir()),
        non_empty(g_get_user_data_dir()),
        user_cache_dir(),
        non_empty(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)),
        system_config_dirs(),
    };
}

std::optional<std::filesystem::path> user_home_dir() { return non_empty(g_get_home_dir()); }

}  // namespace shell
