// Where a download is saved: never over an existing file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "shell/notice.h"
#include "shell/result.h"

namespace shell {

// A plain file name from a server's suggestion: no directories, no "." or "..",
// never empty.
std::string safe_download_name(std::string_view suggested);

// Creates and claims a new empty file in `dir` named after `suggested`, or
// "name (1).ext", "name (2).ext", … when that name is taken. Claiming the file
// (O_EXCL) keeps two downloads from choosing the same name. A name too long
// for the directory's file system, counter included, is cut at a character
// boundary before its extension. The name leaves `spare` bytes free for the
// longer temporary name a web engine may write the file under first.
Result<std::filesystem::path> claim_download_path(const std::filesystem::path& dir, std::string_view suggested,
                                                  std::size_t spare = 0);

// What became of a download the engine reports finished at `file`. A server
// that hangs up early leaves a shorter file than the `announced` length, and
// an engine may still call that finished: such a file is removed, and the
// download counts as broken off.
NoticeReason settle_download(const std::filesystem::path& file, std::optional<std::uintmax_t> announced);

// Removes a claimed file that never received any data.
void remove_if_empty(const std::filesystem::path& path);

}  // namespace shell
