// The application's per-user directories: the user's base directories joined
// with the application identifier.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/result.h"

namespace shell {

struct BaseDirs {
    std::optional<std::filesystem::path> config;
    std::optional<std::filesystem::path> data;
    std::optional<std::filesystem::path> cache;
    std::optional<std::filesystem::path> download;
    // The machine's configuration directories, most important first, where an
    // administrator leaves defaults for every user.
    std::vector<std::filesystem::path> system_config;
};

// The current user's base directories (and the machine's configuration
// directories), as the platform names them (on Linux the XDG base
// directories: src/shell/linux/base_dirs.cpp).
BaseDirs user_base_dirs();
// The user's home directory; none when the system names none.
std::optional<std::filesystem::path> user_home_dir();

class PathResolver {
public:
    PathResolver(std::string identifier, BaseDirs dirs)
        : identifier_(std::move(identifier)), dirs_(std::move(dirs)) {}

    Result<std::filesystem::path> app_config_dir() const { return join(dirs_.config, "configuration"); }
    Result<std::filesystem::path> app_data_dir() const { return join(dirs_.data, "data"); }
    Result<std::filesystem::path> app_cache_dir() const { return join(dirs_.cache, "cache"); }
    Result<std::filesystem::path> download_dir() const;
    // The machine's configuration directories joined with the identifier,
    // most important first; relative ones are left out, as they mean nothing
    // whatever the working directory.
    std::vector<std::filesystem::path> app_system_config_dirs() const;

private:
    Result<std::filesystem::path> join(const std::optional<std::filesystem::path>& base,
                                       const char* what) const;

    std::string identifier_;
    BaseDirs dirs_;
};

}  // namespace shell
