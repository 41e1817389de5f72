// The trial of the sandbox's launcher on Linux (see shell/sandbox.h): the
// launcher run once as the engine would run it, its end waited for.
#pragma once

#include <sys/types.h>

#include <chrono>

#include "shell/sandbox.h"

namespace shell {

// One trial of the launcher, started at once and looked at later, so that
// its cost falls beside the toolkit's start rather than after it. A probe
// that is dropped unfinished stops its trial.
class SandboxProbe {
public:
    explicit SandboxProbe(SandboxTools tools);
    ~SandboxProbe();
    SandboxProbe(const SandboxProbe&) = delete;
    SandboxProbe& operator=(const SandboxProbe&) = delete;

    // Waits for the trial (at most `limit` from this call) and tells what
    // was found. Only the first call waits; later ones give the same findings.
    const SandboxFindings& finish(std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
    const SandboxTools& tools() const { return tools_; }

private:
    void stop();

    SandboxTools tools_;
    SandboxFindings findings_;
    pid_t pid_ = -1;
    int err_ = -1;  // the read end of the trial's standard error
    bool finished_ = false;
};

}  // namespace shell
