// The application's manifest as compiled at build time from its JSON
// description (see cmake/Manifest.cmake).
#pragma once

#include "shell/manifest.h"

namespace shell {

// Defined in the source that velmora_add_manifest() generates; an executable
// links exactly one such library. The manifest is constant data: this call
// only hands out a reference to it.
const Manifest& generated_manifest();

}  // namespace shell
