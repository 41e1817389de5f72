// Which page may call which command. Decided on facts the native side owns
// (the calling window and whether its document lies on the built-in origin),
// never on what the page claims.
#pragma once

#include <string_view>

#include "shell/command.h"
#include "shell/manifest.h"

namespace shell {

enum class Verdict { Run, Refuse };

bool is_builtin_command(const PermissionTable& table, std::string_view command);

// Application commands run for local pages without a grant; built-in commands
// need a grant matching the page's kind and the window's label; remote pages
// are matched against grants like any other call (and no grant names them).
Verdict decide(const PermissionTable& table, std::string_view command, const Caller& caller);

}  // namespace shell
