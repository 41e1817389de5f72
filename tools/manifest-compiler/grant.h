// The permission table: which built-in commands the manifest's grant hands to
// which window, and the names of the shell's whole catalogue.
#pragma once

#include <string>
#include <vector>

#include "schema.h"
#include "shell/result.h"

namespace manifest_compiler {

struct Grant {
    std::string command;
    std::string window;
    bool local = true;
};

struct PermissionTable {
    std::vector<Grant> grants;
    std::vector<std::string> builtin_commands;  // the whole catalogue, in its order
    std::string shell_version;
};

// One local grant per command in the default set of each granted group, in
// catalogue order, plus the names of the whole catalogue and its shell version.
// Refuses a group the catalogue does not have.
shell::Result<PermissionTable> permission_table(const GrantSource& grant, const Catalogue& catalogue);

}  // namespace manifest_compiler
