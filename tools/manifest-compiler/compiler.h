// Build-time compiler of the application manifest: validates the manifest
// JSON and the shell's catalogue of built-in commands, reads the page files
// and the window icon the manifest names, and (cpp_emitter.h) writes one C++
// source that defines shell::generated_manifest() as constant data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "assets.h"
#include "grant.h"
#include "schema.h"
#include "shell/result.h"

namespace manifest_compiler {

// Everything the generated source holds, checked and read.
struct Compiled {
    ManifestSource manifest;
    PermissionTable permissions;  // with the catalogue's shell version
    FrontEnd front_end;
    std::vector<std::uint8_t> icon_rgba;  // kIconSize * kIconSize * 4 bytes
};

// Reads and checks both files and everything the manifest names.
shell::Result<Compiled> compile(const std::filesystem::path& manifest, const std::filesystem::path& catalogue);

}  // namespace manifest_compiler
