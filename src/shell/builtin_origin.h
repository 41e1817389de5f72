// The shell's own origin, from which the embedded page files are served.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/manifest.h"

namespace shell {

inline constexpr std::string_view kBuiltinScheme = "app";
inline constexpr std::string_view kBuiltinHost = "localhost";

// "app://localhost"
std::string builtin_origin();
// "app://localhost/" followed by a window's page path such as "index.html".
std::string builtin_url(std::string_view path);

// True when `url` begins, byte for byte, with one of the origin's three forms:
// "app://", "http://localhost" or "https://localhost".
bool has_builtin_origin_prefix(std::string_view url);

// True for a document address whose scheme and host are exactly those of the
// built-in origin, with no port and no user information. The web engine passes
// "app://LOCALHOST" and "app://localhost:80" through unchanged; neither is ours.
bool is_builtin_document(std::string_view url);

// The path of a built-in document's address, still percent-encoded ("/" when empty).
std::string builtin_document_path(std::string_view url);

struct ServedFile {
    std::string content_type;
    std::string body;
};

// Looks `path` up in the table ("" and "/" mean "/index.html") and returns the
// decompressed file, or nothing for a path not in the table. No side effects.
std::optional<ServedFile> serve_embedded(const EmbeddedFiles& files, std::string_view path);

// The answer to a request of the built-in scheme: the file, or a plain 404 for
// any address that is not exactly ours or names no file of the table.
struct BuiltinResponse {
    int status = 200;
    ServedFile file;
};
BuiltinResponse serve_builtin_request(const EmbeddedFiles& files, std::string_view url);

std::string_view content_type_for(std::string_view path);

}  // namespace shell
