// Files that the user drags from another program (a file manager) onto a
// window's page. The engine hands such a drop to the page with no file in it,
// so the window takes these drags itself and gives the page the files as the
// drop's own (see Window::file_drag_entered). Which drags, which files, and
// which pages get them is decided here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/page_script.h"

namespace shell {

// The local file a file: URI names (RFC 8089: no host, or "localhost"), its
// %-escapes decoded; none for any other URI, one with a query or a fragment,
// or a name with a NUL in it.
std::optional<std::filesystem::path> local_path_of_uri(std::string_view uri);

// The files a drag's URI list (text/uri-list, RFC 2483) names that the page
// may get: only those named, in their order, each once, and only regular
// files (or links to one) of at most `limit` bytes each. A folder is never
// opened (its contents are not what the user dropped), nor anything not a
// local file.
std::vector<std::filesystem::path> droppable_files(std::string_view uri_list, std::uintmax_t limit);

// The largest file a drop hands to a page: the page gets its bytes whole,
// in memory, as a browser's page would.
inline constexpr std::uintmax_t kDropFileLimit = 256ull * 1024 * 1024;

// What the page hears of a file drag: the pointer moved over it to (x, y)
// (its viewport's CSS pixels), it left, or the files were dropped there.
enum class FileDragStep { Move, Leave, Drop };

// The call that plays `step` to the top document: the page's own handlers get
// dragenter, dragover, dragleave and drop events (at the element under the
// pointer) whose dataTransfer holds `files`, as when a browser takes a drop
// from the desktop, or a file input under the pointer takes the files as if
// chosen. It answers true when the page takes the files there (its dragover
// or drop handler cancelled the event, or a file input is there). A Move or
// Leave names the files only; a Drop carries their bytes, read now: none when
// a file cannot be read whole any more.
std::optional<PageCall> file_drag_call(FileDragStep step, int x, int y,
                                       const std::vector<std::filesystem::path>& files);

// RFC 4648 base64 of `bytes`, padded.
std::string base64(std::string_view bytes);

}  // namespace shell
