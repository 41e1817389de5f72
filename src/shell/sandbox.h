// Whether the engine's web processes can run in their sandbox on this
// system, decided before the first one starts.
//
// The engine puts each web process into new namespaces with a launcher
// program and gives it the session and accessibility buses through a
// filtering proxy that it starts through the same launcher. When either
// program is missing, or the launcher cannot make its namespaces (a user
// without unprivileged user namespaces, a chroot), the engine does not fall
// back: the proxy's failed start aborts the whole program as the first web
// process is due. So the app tries the launcher once itself, beside the
// toolkit's start (SandboxProbe, in src/shell/linux/sandbox_probe.h), and
// turns the sandbox on only when the trial went through. What the trial
// found decides, here; the backend carries the verdict out.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace shell {

// The programs the engine runs for its sandbox, at the places it was built
// to find them (it does not search PATH).
struct SandboxTools {
    std::filesystem::path launcher = "/usr/bin/bwrap";
    std::filesystem::path bus_proxy = "/usr/bin/xdg-dbus-proxy";
    // The packages that bring them, for the user's fix.
    std::string launcher_package = "bubblewrap";
    std::string bus_proxy_package = "xdg-dbus-proxy";
};

// What a look at the system found.
struct SandboxFindings {
    enum class Trial {
        NotRun,       // a program was missing: nothing was tried
        Passed,       // the launcher made its namespaces and ran the proxy inside
        Failed,       // it ended with `status` other than 0
        Unstartable,  // it could not be started; `status` is the errno
        TimedOut,     // it did not end in time and was stopped
    };
    bool launcher_present = false;
    bool bus_proxy_present = false;
    Trial trial = Trial::NotRun;
    int status = 0;
    // The first line the launcher wrote to its standard error, which says
    // what the system refused.
    std::string said;
};

struct SandboxDecision {
    bool enabled = false;
    // Why the sandbox stays off, as one line for standard error; empty when on.
    std::string notice;
};

// `launch_ended`: the last start ended while the engine launched its first
// sandboxed process (see SandboxLaunchMark).
SandboxDecision decide_sandbox(const SandboxFindings& findings, const SandboxTools& tools, bool launch_ended = false);

// The trial, in the shape of the engine's own launches: the launcher's
// options come through a file descriptor ("--args FD"), and its command line
// names only that and what runs inside.
struct SandboxTrialCommand {
    std::vector<std::string> options;  // the namespaces the engine asks for its web processes
    std::vector<std::string> argv;     // with `options_fd` where the descriptor goes
    static constexpr int options_fd = 3;
};
// The bus proxy, telling its version, as the engine starts it first.
SandboxTrialCommand sandbox_trial_command(const SandboxTools& tools);

// A launcher can pass the trial and still fail the engine's own launch, and
// the engine then aborts the whole program, at every start. So the start
// that launches the first sandboxed web process leaves this mark, and a
// launch that went through removes it: a start that finds it goes without
// the sandbox (and takes the mark away, so that the start after it tries
// again, once the launcher may have been mended).
class SandboxLaunchMark {
public:
    explicit SandboxLaunchMark(std::filesystem::path file) : file_(std::move(file)) {}
    // Whether the last start left the mark; it is gone afterwards.
    bool take();
    // The first sandboxed launch is under way.
    void set();
    // It went through.
    void clear();

private:
    std::filesystem::path file_;
};

// The verdict at this start, from what the trial found and the mark the last
// start may have left, which it takes away. When the sandbox goes on, it
// sets the mark again, for the backend to clear once the first sandboxed
// web process runs. The backend turns the sandbox on when `enabled`, and
// otherwise writes `notice` on standard error, as one line.
SandboxDecision sandbox_verdict(const SandboxFindings& findings, const SandboxTools& tools, SandboxLaunchMark& mark);

}  // namespace shell
