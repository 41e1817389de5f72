// The settings file desktop.json: the one setting the app keeps, the saved
// server address.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace velmora {

struct DesktopConfig {
    // The normalised server address; absent when no server is saved.
    std::optional<std::string> server_url;

    bool operator==(const DesktopConfig&) const = default;
};

// Gives the application configuration directory (in the app: the shell's
// path resolver; in tests: a directory of their own).
using ConfigDirLookup = std::function<shell::Result<std::filesystem::path>()>;

// The configuration directory joined with "desktop.json". Touches nothing on disk.
shell::Result<std::filesystem::path> config_file(const ConfigDirLookup& config_dir);

// Lenient and silent: a missing, unreadable or broken file reads as no address.
DesktopConfig read_config(const ConfigDirLookup& config_dir);

// The reader's parsing step: the record, or nothing when `text` is not a
// valid settings file.
std::optional<DesktopConfig> parse_config(std::string_view text);

// The exact file text: three lines, two-space indent, no final line feed.
shell::Result<std::string> serialize_config(const DesktopConfig& config);

// Replaces the file through desktop.json.tmp and a rename, creating the
// directory chain first; each failing step gives its own message.
shell::Result<void> write_config(const ConfigDirLookup& config_dir, const DesktopConfig& config);

}  // namespace velmora
