// The fixed description of an application that the shell is started with:
// identity, windows, page security, the permission table, the embedded page
// files and the window icon. Built from generated sources at start-up.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"
#include "shell/semver.h"

namespace shell {

struct WindowConfig {
    std::string label;
    bool create_at_start = true;
    std::string url = "index.html";  // a path on the built-in origin
    std::string title;
    double width = 800;
    double height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool visible = true;
    bool focus = true;
    bool decorations = true;
    bool transparent = false;
    bool shadow = true;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    bool drag_drop_enabled = true;
    bool zoom_hotkeys_enabled = false;
    bool devtools = false;
    bool incognito = false;
};

// One page file, stored as a single Brotli stream (RFC 7932).
struct EmbeddedFile {
    std::string_view path;  // absolute path on the built-in origin, e.g. "/index.html"
    std::span<const std::uint8_t> brotli;
};

struct EmbeddedFiles {
    std::span<const EmbeddedFile> files;
    std::vector<std::string> script_hashes;  // "'sha256-…='" entries for a CSP script-src

    const EmbeddedFile* find(std::string_view path) const {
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

struct SecurityConfig {
    std::optional<std::string> csp;
    std::optional<std::string> dev_csp;
    bool freeze_prototype = false;
    bool asset_protocol_enabled = false;  // serving files from the user's disk to page script
    std::vector<std::string> asset_protocol_scope;
};

// One grant of a built-in command: to local pages of windows whose label equals
// `window` exactly.
struct Grant {
    std::string command;
    std::string window;
    bool local = true;
};

struct PermissionTable {
    std::vector<Grant> grants;
    std::vector<std::string> builtin_commands;  // the shell's whole catalogue
    std::string shell_version;
};

struct Manifest {
    std::string product_name;
    SemVer version;
    std::string identifier;
    std::string package_name;
    std::string description;
    std::string authors;
    bool with_global_api = true;
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    PermissionTable permissions;
    EmbeddedFiles files;
    Icon window_icon;
};

}  // namespace shell
