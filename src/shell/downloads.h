// Where a download is saved: never over an existing file.
#pragma once

#include <filesystem>
#include <string_view>

#include "shell/result.h"

namespace shell {

// A plain file name from a server's suggestion: no directories, no "." or "..",
// never empty.
std::string safe_download_name(std::string_view suggested);

// Creates and claims a new empty file in `dir` named after `suggested`, or
// "name (1).ext", "name (2).ext", … when that name is taken. Claiming the file
// (O_EXCL) keeps two downloads from choosing the same name. A name too long
// for the directory's file system, counter included, is cut at a character
// boundary before its extension.
Result<std::filesystem::path> claim_download_path(const std::filesystem::path& dir, std::string_view suggested);

// Removes a claimed file that never received any data.
void remove_if_empty(const std::filesystem::path& path);

}  // namespace shell
