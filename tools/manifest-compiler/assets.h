// The files a manifest names: the page files of its front-end directory, each
// compressed to one Brotli stream, the hash of the page script, and the window
// icon decoded to RGBA.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace manifest_compiler {

inline constexpr std::uint32_t kIconSize = 32;

struct CompiledFile {
    std::string path;  // key on the built-in origin, e.g. "/index.html"
    std::vector<std::uint8_t> brotli;
};

struct FrontEnd {
    std::vector<CompiledFile> files;  // sorted by path
    std::vector<std::string> script_hashes;
};

shell::Result<std::string> read_file(const std::filesystem::path& file);

// "'sha256-<base64 of the SHA-256 digest>'"
std::string script_hash(std::string_view bytes);

std::vector<std::uint8_t> brotli_compress(std::string_view bytes);

// Every regular file under `dir`, keyed by its path below it; the page script
// /app.js must be one of them.
shell::Result<FrontEnd> read_front_end(const std::filesystem::path& dir);

// Decodes a PNG (or any image gdk-pixbuf reads) into RGBA rows, top to
// bottom; refuses any size other than width × height.
shell::Result<std::vector<std::uint8_t>> decode_icon(const std::filesystem::path& file, std::uint32_t width,
                                                     std::uint32_t height);

}  // namespace manifest_compiler
