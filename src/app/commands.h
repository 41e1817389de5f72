// The four commands the connection page calls: get_server, save_server,
// reset_server and remember_shell_url.
#pragma once

#include <optional>
#include <string>

#include "app/config.h"
#include "app/shell_state.h"
#include "shell/command.h"

namespace shell {
class App;
}

namespace velmora {

// What the commands work on; the app fills it from the shell, tests supply
// their own directory and state.
struct CommandContext {
    ConfigDirLookup config_dir;
    ShellState* state = nullptr;
    // Where the company's default may stand; none without it.
    CompanyDirsLookup company_dirs;
};

// The user's saved address, or the company's default while the user has no
// settings file at all.
shell::CommandReply get_server(const ConfigDirLookup& config_dir, const CompanyDirsLookup& company_dirs = {});
shell::CommandReply save_server(const ConfigDirLookup& config_dir, const std::string& url);
shell::CommandReply reset_server(const ConfigDirLookup& config_dir);
shell::CommandReply remember_shell_url(ShellState& state, const std::string& url);

// Runs the named command (exact, case-sensitive name); nothing for a name
// that is not one of the four.
std::optional<shell::CommandReply> run_command(const CommandContext& context, const shell::Invocation& call);

// The settings the running app goes by (read_effective_config with the
// shell's directories, read once and then kept in the app's ShellState as
// save_server and reset_server change them): also what decides which origin
// is the saved server's.
DesktopConfig app_settings(const shell::App& app);

// The handler installed with the application builder.
std::optional<shell::CommandReply> handle_command(shell::App& app, const shell::Invocation& call);

}  // namespace velmora
