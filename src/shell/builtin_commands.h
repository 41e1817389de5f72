// The shell's own commands offered to page script: a few queries of each
// group (application, window, paths) and the window changes that no default
// set grants. Whether a page may call one is decided before these run.
#pragma once

#include <optional>

#include "shell/command.h"
#include "shell/manifest.h"
#include "shell/path_resolver.h"
#include "shell/window.h"

namespace shell {

// What the built-in commands read and act on.
struct BuiltinContext {
    const Manifest& manifest;
    const PathResolver& paths;
    Window* window;  // the calling window
};

// Nothing when `call` names no built-in command.
std::optional<CommandReply> run_builtin(const BuiltinContext& context, const Invocation& call);

}  // namespace shell
