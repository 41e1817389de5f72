// The shell's own commands offered to page script: a few queries of each
// group (application, window, paths) and the window changes that no default
// set grants. Whether a page may call one is decided before these run.
#pragma once

#include <optional>

#include "shell/app.h"
#include "shell/command.h"

namespace shell {

// Nothing when `call` names no built-in command.
std::optional<CommandReply> run_builtin(App& app, const Caller& caller, const Invocation& call);

}  // namespace shell
