/*
 * Carries out the connection page's commands on two stores: the user's settings file and the copy
 * kept in ShellState. A call enters through handle_command, which answers get_server from the kept
 * settings and sends the rest to run_command. Commands that change the address write the file
 * first and update the kept copy only if that succeeded. The copy is filled on first use by
 * app_settings, and the state's lock guards each access to it here.
 */
#include "app/commands.h"

#include <mutex>
#include <system_error>

#include "app/server_url.h"
#include "shell/app.h"
#include "shell/builtin_origin.h"

namespace velmora {

using nlohmann::json;

namespace {

json address_or_null(const std::optional<std::string>& url) { return url ? json(*url) : json(nullptr); }

// The settings after a command changed the file; a state whose lock broke
// keeps what it had, as remember_shell_url does.
void keep_settings(ShellState* state, DesktopConfig settings) {
    if (state == nullptr) return;
    try {
        std::lock_guard guard(state->lock);
        state->settings = std::move(settings);
    } catch (const std::system_error&) {
    }
}

}  // namespace

// Reads the files afresh on each call; in the running app handle_command answers this name
// earlier, from the kept settings.
shell::CommandReply get_server(const ConfigDirLookup& config_dir, const CompanyDirsLookup& company_dirs) {
    return address_or_null(read_effective_config(config_dir, company_dirs).server_url);
}

// Nothing is written when the address is refused. The reply carries the normalised address, which
// may differ from what was typed.
shell::CommandReply save_server(const ConfigDirLookup& config_dir, const std::string& url) {
    auto normalized = normalize_server_url(url);
    if (!normalized) return shell::fail(normalized.error());
    DesktopConfig config = read_config(config_dir);
    config.server_url = *normalized;
    if (auto written = write_config(config_dir, config); !written) return shell::fail(written.error());
    return json(*normalized);
}

// The file is rewritten with a null address, not deleted. As read_effective_config stops at a
// user's file that exists, the company's default does not come back after a reset.
shell::CommandReply reset_server(const ConfigDirLookup& config_dir) {
    DesktopConfig config = read_config(config_dir);
    config.server_url.reset();
    if (auto written = write_config(config_dir, config); !written) return shell::fail(written.error());
    return json(nullptr);
}

shell::CommandReply remember_shell_url(ShellState& state, const std::string& url) {
    // Only the app's own pages may become the page the menu returns to.
    if (shell::has_builtin_origin_prefix(url)) {
        try {
            std::lock_guard guard(state.lock);
            state.shell_url = url;
        } catch (const std::system_error&) {
            // A broken lock drops the report; the previous address stays.
        }
    }
    // The page gets the same reply whether the address was kept, refused or dropped.
    return json(nullptr);
}

std::optional<shell::CommandReply> run_command(const CommandContext& context, const shell::Invocation& call) {
    const std::string& name = call.command;
    if (name == "get_server") return get_server(context.config_dir, context.company_dirs);
    if (name == "reset_server") {
        auto reply = reset_server(context.config_dir);
        // An empty DesktopConfig still counts as settings already read, so app_settings returns
        // "no address" without going back to the files.
        if (reply.ok()) keep_settings(context.state, DesktopConfig{});
        return reply;
    }
    if (name == "save_server") {
        auto url = shell::string_arg(call, "url");
        if (!url) return shell::fail(url.error());
        auto reply = save_server(context.config_dir, *url);
        // Takes the address from the reply, so the kept copy holds the normalised form that went
        // into the file.
        if (reply.ok()) keep_settings(context.state, DesktopConfig{reply.value().get<std::string>()});
        return reply;
    }
    if (name == "remember_shell_url") {
        // Only this command needs the state; the others work on the files without it.
        if (!context.state) return shell::fail("state not managed: ShellState");
        auto url = shell::string_arg(call, "url");
        if (!url) return shell::fail(url.error());
        return remember_shell_url(*context.state, *url);
    }
    return std::nullopt;
}

namespace {

// The lookups hold a reference to the app, so the context must not outlive it.
CommandContext context_of(const shell::App& app) {
    return {
        [&app] { return app.path().app_config_dir(); },
        app.try_state<ShellState>(),
        [&app] { return app.path().app_system_config_dirs(); },
    };
}

}  // namespace

DesktopConfig app_settings(const shell::App& app) {
    const CommandContext context = context_of(app);
    if (context.state == nullptr) return read_effective_config(context.config_dir, context.company_dirs);
    try {
        std::lock_guard guard(context.state->lock);
        // Reading under the lock lets the first caller fill the copy while others wait, and a save
        // cannot slip in between the read and the store.
        if (!context.state->settings)
            context.state->settings = read_effective_config(context.config_dir, context.company_dirs);
        return *context.state->settings;
    } catch (const std::system_error&) {
        // With a broken lock the kept copy cannot be reached, so the files are read for this call
        // alone.
        return read_effective_config(context.config_dir, context.company_dirs);
    }
}

std::optional<shell::CommandReply> handle_command(shell::App& app, const shell::Invocation& call) {
    // The page asks the same settings every origin check goes by.
    if (call.command == "get_server") return address_or_null(app_settings(app).server_url);
    return run_command(context_of(app), call);
}

}  // namespace velmora
