// Small files of the app's own, read and written whole in plain C++.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell {

// The whole of the file at `path` when it is a regular file (or a link to
// one) of at most `limit` bytes; none otherwise. Anything else is never
// opened: a FIFO would hold the reader for ever.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit);

// Makes `text` the whole of the file at `path`: written under another name
// beside it, then renamed into place, so that a crash leaves the old file or
// the new one, never a part. Fails with the system's reason.
Result<void> replace_file(const std::filesystem::path& path, std::string_view text);

}  // namespace shell
