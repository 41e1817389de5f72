// Build-time compiler of the application manifest: validates the manifest
// JSON and the shell's catalogue of built-in commands, reads the page files
// and the window icon it names, and writes one C++ source that defines
// shell::generated_manifest().
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shell/manifest.h"
#include "shell/result.h"

namespace manifest_compiler {

// The grant as written: the default set of each named group, to local pages
// of one window.
struct GrantSource {
    std::string name;
    std::string description;
    std::string window;
    bool local = true;
    std::vector<std::string> default_sets;
};

// The validated manifest, before any file it names has been read.
struct ManifestSource {
    std::string product_name;
    std::string version;  // checked here, parsed again by the generated code
    std::string identifier;
    std::string package_name;
    std::string description;
    std::string authors;
    bool with_global_api = true;
    std::vector<shell::WindowConfig> windows;
    std::string front_end;           // relative to the manifest's directory
    std::vector<std::string> icons;  // likewise; the first one is the window icon
    shell::SecurityConfig security;
    GrantSource grant;
};

struct CatalogueCommand {
    std::string name;
    bool in_default_set = false;
};

struct CatalogueGroup {
    std::string name;
    std::vector<CatalogueCommand> commands;
};

struct Catalogue {
    std::string shell_version;
    std::vector<CatalogueGroup> groups;
};

struct CompiledFile {
    std::string path;  // key on the built-in origin, e.g. "/index.html"
    std::vector<std::uint8_t> brotli;
};

struct Compiled {
    ManifestSource manifest;
    shell::PermissionTable permissions;  // with the catalogue's shell version
    std::vector<CompiledFile> files;  // sorted by path
    std::vector<std::string> script_hashes;
    std::vector<std::uint8_t> icon_rgba;  // 32 * 32 * 4 bytes
};

inline constexpr std::uint32_t kIconSize = 32;

shell::Result<ManifestSource> parse_manifest(std::string_view json_text);
shell::Result<Catalogue> parse_catalogue(std::string_view json_text);

// One local grant per command in the default set of each granted group, in
// catalogue order, plus the names of the whole catalogue and its shell version.
shell::Result<shell::PermissionTable> permission_table(const GrantSource& grant, const Catalogue& catalogue);

// "'sha256-<base64 of the SHA-256 digest>'"
std::string script_hash(std::string_view bytes);

std::vector<std::uint8_t> brotli_compress(std::string_view bytes);

// Decodes a PNG (or any image gdk-pixbuf reads) into RGBA rows, top to
// bottom; refuses any size other than width × height.
shell::Result<std::vector<std::uint8_t>> decode_icon(const std::filesystem::path& file, std::uint32_t width,
                                                     std::uint32_t height);

// Reads and checks both files and everything the manifest names.
shell::Result<Compiled> compile(const std::filesystem::path& manifest, const std::filesystem::path& catalogue);

std::string generate_source(const Compiled& compiled);

}  // namespace manifest_compiler
