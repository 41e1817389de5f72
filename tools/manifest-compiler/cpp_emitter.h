// The C++ source of a compiled manifest: constant arrays for the page files,
// the icon and the tables, and one constexpr shell::Manifest over them that
// shell::generated_manifest() returns.
#pragma once

#include <string>

#include "compiler.h"

namespace manifest_compiler {

std::string generate_source(const Compiled& compiled);

}  // namespace manifest_compiler
