/*
 * Looks commands up by exact, case-sensitive match and turns the caller's kind and window label
 * into a verdict.
 */
#include "shell/permissions.h"

#include <algorithm>

namespace shell {

bool is_builtin_command(const PermissionTable& table, std::string_view command) {
    return std::find(table.builtin_commands.begin(), table.builtin_commands.end(), command) !=
           table.builtin_commands.end();
}

Verdict decide(const PermissionTable& table, std::string_view command, const Caller& caller) {
    if (caller.local && !is_builtin_command(table, command)) return Verdict::Run;
    // One grant must match command, kind and window together; with no grants at all the answer is
    // Refuse.
    const bool granted = std::any_of(table.grants.begin(), table.grants.end(), [&](const Grant& g) {
        return g.command == command && g.local == caller.local && g.window == caller.window_label;
    });
    return granted ? Verdict::Run : Verdict::Refuse;
}

}  // namespace shell
