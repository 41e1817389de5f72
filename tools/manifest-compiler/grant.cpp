/*
 * Derives the permission table from the grant and the catalogue. Group names are checked first,
 * because the main loop walks the catalogue and would silently pass over an unknown one.
 */
#include "grant.h"

#include <algorithm>

#include "support.h"

namespace manifest_compiler {

shell::Result<PermissionTable> permission_table(const GrantSource& grant, const Catalogue& catalogue) {
    PermissionTable table;
    table.shell_version = catalogue.shell_version;
    for (const auto& set : grant.default_sets)
        if (std::none_of(catalogue.groups.begin(), catalogue.groups.end(), [&](const auto& g) { return g.name == set; }))
            return shell::fail("\"grant.defaultSets\": the shell has no built-in command group " + in_quotes(set));
    for (const auto& group : catalogue.groups) {
        // A yes/no test, so a group named twice in the grant still yields each grant once.
        bool granted = std::find(grant.default_sets.begin(), grant.default_sets.end(), group.name) != grant.default_sets.end();
        for (const auto& command : group.commands) {
            // Listed whether granted or not; the grant below also needs in_default_set.
            table.builtin_commands.push_back(command.name);
            if (granted && command.in_default_set) table.grants.push_back({command.name, grant.window, grant.local});
        }
    }
    return table;
}

}  // namespace manifest_compiler
