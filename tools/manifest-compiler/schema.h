// Reading and checking the two JSON inputs: the application manifest and the
// shell's catalogue of built-in commands. Every key must be present and no
// other may appear; settings the shell does not act on accept only their
// neutral value and are not carried further.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"
#include "shell/semver.h"

namespace manifest_compiler {

// The window settings the shell acts on, as the manifest gives them.
struct WindowSource {
    std::string label;
    bool create_at_start = true;
    std::string url;
    std::string title;
    double width = 0;
    double height = 0;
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
    shell::SemVer version;
    std::string identifier;
    std::string package_name;
    std::string description;
    std::string authors;
    bool with_global_api = true;
    std::vector<WindowSource> windows;
    std::string front_end;           // relative to the manifest's directory
    std::vector<std::string> icons;  // likewise; the first one is the window icon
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

shell::Result<ManifestSource> parse_manifest(std::string_view json_text);
shell::Result<Catalogue> parse_catalogue(std::string_view json_text);

}  // namespace manifest_compiler
