// The fixed description of an application that the shell is started with:
// identity, windows, the permission table, the embedded page files and the
// window icon. The manifest compiler emits it as constant data, so nothing
// here is built, parsed or allocated at start-up; every view and span points
// into that data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace shell {

// The application's version, checked with SemVer::parse at build time and
// stored in parts.
struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string_view pre_release;  // "" when there is none
    std::string_view build;        // "" when there is none
    std::string_view text;         // MAJOR.MINOR.PATCH[-pre][+build]

    constexpr std::string_view to_string() const { return text; }
};

// The window settings the shell acts on. Every other setting of the manifest
// is held to its neutral value by the compiler and has no field here.
struct WindowConfig {
    std::string_view label;
    bool create_at_start = true;
    std::string_view url = "index.html";  // a path on the built-in origin
    std::string_view title;
    double width = 800;
    double height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    bool center = false;
    bool resizable = true;
    bool closable = true;
    bool maximized = false;
    bool visible = true;
    bool focus = true;
    bool decorations = true;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool skip_taskbar = false;
    bool devtools = false;
};

// One page file, stored as a single Brotli stream (RFC 7932).
struct EmbeddedFile {
    std::string_view path;  // absolute path on the built-in origin, e.g. "/index.html"
    std::span<const std::uint8_t> brotli;
};

struct EmbeddedFiles {
    std::span<const EmbeddedFile> files;
    std::span<const std::string_view> script_hashes;  // "'sha256-…='" entries for a CSP script-src

    constexpr const EmbeddedFile* find(std::string_view path) const {
        for (const auto& f : files)
            if (f.path == path) return &f;
        return nullptr;
    }
};

struct Icon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

// One grant of a built-in command: to local pages of windows whose label equals
// `window` exactly.
struct Grant {
    std::string_view command;
    std::string_view window;
    bool local = true;
};

struct PermissionTable {
    std::span<const Grant> grants;
    std::span<const std::string_view> builtin_commands;  // the shell's whole catalogue
    std::string_view shell_version;
};

struct Manifest {
    std::string_view product_name;
    Version version;
    std::string_view identifier;
    std::string_view package_name;
    std::string_view description;
    std::string_view authors;
    bool with_global_api = true;
    std::span<const WindowConfig> windows;
    PermissionTable permissions;
    EmbeddedFiles files;
    Icon window_icon;
};

}  // namespace shell
