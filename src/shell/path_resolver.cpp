/*
 * Builds the app's directories from the base directories given at construction; only the download
 * fallback asks the system, and nothing here creates a directory.
 */
#include "shell/path_resolver.h"

namespace shell {

Result<std::filesystem::path> PathResolver::join(const std::optional<std::filesystem::path>& base,
                                                 const char* what) const {
    if (!base) return fail(std::string("no ") + what + " directory for this user");
    if (!base->is_absolute()) return fail(std::string("the ") + what + " directory is not absolute: " + base->string());
    return *base / identifier_;
}

Result<std::filesystem::path> PathResolver::download_dir() const {
    // Unlike join(), a missing or relative directory is no failure while a home is known, and the
    // identifier is not appended.
    if (dirs_.download && dirs_.download->is_absolute()) return *dirs_.download;
    const auto home = user_home_dir();
    if (!home) return fail("no download directory for this user");
    return *home / "Downloads";
}

std::vector<std::filesystem::path> PathResolver::app_system_config_dirs() const {
    std::vector<std::filesystem::path> dirs;
    // Skipping keeps the order of the rest; the result may be empty.
    for (const auto& base : dirs_.system_config)
        if (base.is_absolute()) dirs.push_back(base / identifier_);
    return dirs;
}

}  // namespace shell
