// What the shell asks of the system's files beyond std::filesystem: which
// file a name stands for, what the file system allows, and whether a process
// has a file open. Declared here in plain C++; the platform's folder
// implements them (src/shell/linux/files.cpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "shell/result.h"

namespace shell {

// Which file a path names (device and inode), so that a file put in its
// place later is not taken for it.
struct FileIdentity {
    std::uintmax_t device = 0, inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What stands at a path.
struct FileFacts {
    FileIdentity identity;
    std::filesystem::file_type type = std::filesystem::file_type::unknown;
    std::uintmax_t size = 0;
    // The last change of its data, from the epoch, as finely as the file
    // system keeps it: only ever compared with another such time.
    std::chrono::nanoseconds modified{0};
};

// What stands at `path`, the link itself for a symbolic link unless
// `through_link`; none when nothing stands there or it cannot be seen.
std::optional<FileFacts> file_facts(const std::filesystem::path& path, bool through_link = false);

// The longest file name, in bytes, that the file system of the directory
// `dir` takes; none when it does not say.
std::optional<std::size_t> longest_file_name(const std::filesystem::path& dir);

// Makes a new empty file at `path` with the permissions `mode` (less what the
// process's umask takes away), never over anything that stands there, a
// link included: Taken when something does; fails with the system's reason
// when the file cannot be made.
enum class NewFile { Made, Taken };
Result<NewFile> create_new_file(const std::filesystem::path& path, std::filesystem::perms mode);

// Whether any process of the user holds `file` open (as far as the system shows).
bool open_in_any_process(const std::filesystem::path& file);

}  // namespace shell
