#include "shell/sandbox.h"

#include <cstring>

#include "shell/platform_files.h"

namespace shell {

namespace {

constexpr const char* kPrefix = "velmora desktop: the server's pages run without the web process sandbox: ";

}  // namespace

SandboxDecision decide_sandbox(const SandboxFindings& findings, const SandboxTools& tools, bool launch_ended) {
    using Trial = SandboxFindings::Trial;
    auto off = [](std::string why) { return SandboxDecision{false, kPrefix + why}; };
    if (!findings.launcher_present)
        return off(tools.launcher.string() + " is missing (install " + tools.launcher_package + ")");
    if (!findings.bus_proxy_present)
        return off(tools.bus_proxy.string() + " is missing (install " + tools.bus_proxy_package + ")");
    const std::string name = tools.launcher.filename().string();
    switch (findings.trial) {
        case Trial::Passed:
            if (launch_ended)
                return off("the last start ended while " + name +
                           " launched the first web process (the next start tries the sandbox again)");
            return {true, {}};
        case Trial::NotRun:
            return off(name + " was not tried");
        case Trial::Unstartable:
            return off(tools.launcher.string() + " cannot be started (" + std::strerror(findings.status) + ")");
        case Trial::TimedOut:
            return off("a trial run of " + name + " did not end in time");
        case Trial::Failed:
            // The launcher's own words name what the system refused (user
            // namespaces, most often); they already start with its name.
            if (!findings.said.empty()) return off(findings.said);
            return off("a trial run of " + name + " failed with status " + std::to_string(findings.status));
    }
    return off("unknown finding");
}

SandboxTrialCommand sandbox_trial_command(const SandboxTools& tools) {
    // What the engine does first: the bus proxy started through the launcher,
    // in the namespaces it asks for its web processes (run unprivileged, the
    // launcher makes a user namespace first, which is what systems refuse).
    // The proxy only tells its version, so a broken one fails here too.
    SandboxTrialCommand command;
    command.options = {"--unshare-pid", "--unshare-ipc", "--unshare-uts", "--unshare-net", "--die-with-parent",
                       "--ro-bind", "/", "/", "--proc", "/proc", "--dev", "/dev"};
    command.argv = {tools.launcher.string(), "--args", std::to_string(SandboxTrialCommand::options_fd), "--",
                    tools.bus_proxy.string(), "--version"};
    return command;
}

bool SandboxLaunchMark::take() {
    std::error_code ec;
    const bool there = std::filesystem::exists(file_, ec);
    if (there) std::filesystem::remove(file_, ec);
    return there;
}

void SandboxLaunchMark::set() {
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    // Never through a link; a mark already there is as good as a new one.
    (void)create_new_file(file_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

void SandboxLaunchMark::clear() {
    std::error_code ec;
    std::filesystem::remove(file_, ec);
}

SandboxDecision sandbox_verdict(const SandboxFindings& findings, const SandboxTools& tools, SandboxLaunchMark& mark) {
    const bool launch_ended = mark.take();
    SandboxDecision decision = decide_sandbox(findings, tools, launch_ended);
    // Should the engine's launch fail where the trial went through, it ends
    // the program: the next start finds the mark and goes without.
    if (decision.enabled) mark.set();
    return decision;
}

}  // namespace shell
