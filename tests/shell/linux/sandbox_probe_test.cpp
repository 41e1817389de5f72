// The trial of the sandbox's launcher on Linux: what it runs, and what it
// finds when the launcher works, refuses, or never ends.
#include "shell/linux/sandbox_probe.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "temp_dir.h"

namespace {

using shell::SandboxFindings;
using Trial = SandboxFindings::Trial;

class Scratch : public velmora::testing::TempDir {
public:
    // A shell script standing in for one of the sandbox's programs.
    std::filesystem::path program(const std::string& name, const std::string& body) const {
        const auto file = path() / name;
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        ::chmod(file.c_str(), 0755);
        return file;
    }

    // The pid a stand-in wrote to `file` once it runs.
    static int started(const std::filesystem::path& file) {
        int pid = 0;
        for (int i = 0; i < 4000 && pid == 0; ++i) {
            std::ifstream(file) >> pid;
            if (pid == 0) ::usleep(5000);
        }
        return pid;
    }
};

TEST(SandboxProbe, TellsWhatTheLauncherDidWithTheEnginesNamespaces) {
    Scratch scratch;
    shell::SandboxTools tools;
    tools.bus_proxy = scratch.program("proxy", "exit 0");

    // It runs the bus proxy inside the namespaces the engine asks for, which
    // come as the engine gives them: through a descriptor named by --args.
    const auto args = scratch.path() / "args";
    tools.launcher = scratch.program("works", "{ tr '\\0' ' ' <&3; echo \"$@\"; } > '" + args.string() + "'");
    {
        shell::SandboxProbe probe(tools);
        const auto& found = probe.finish();
        EXPECT_EQ(found.trial, Trial::Passed);
        EXPECT_TRUE(found.launcher_present && found.bus_proxy_present);
    }
    std::string given;
    std::getline(std::ifstream(args), given);
    for (const char* wanted : {"--unshare-pid", "--unshare-net", "--die-with-parent"})
        EXPECT_NE(given.find(wanted), std::string::npos) << wanted << " in " << given;
    EXPECT_NE(given.find("--args 3 -- "), std::string::npos) << given;
    const std::string proxy_last = " -- " + tools.bus_proxy.string() + " --version";
    ASSERT_GE(given.size(), proxy_last.size());
    EXPECT_EQ(given.substr(given.size() - proxy_last.size()), proxy_last) << given;

    // A refusal: the first thing the launcher said, and its status.
    tools.launcher = scratch.program("refused", "echo 'bwrap: No permissions to create new namespace' >&2\n"
                                                "echo 'see the docs' >&2\nexit 1");
    {
        shell::SandboxProbe probe(tools);
        const auto& found = probe.finish();
        EXPECT_EQ(found.trial, Trial::Failed);
        EXPECT_EQ(found.status, 1);
        EXPECT_EQ(found.said, "bwrap: No permissions to create new namespace");
        // Asked again, the same answer without a second wait.
        EXPECT_EQ(&probe.finish(), &found);
    }

    // A program that cannot run at all.
    tools.launcher = scratch.path() / "absent";
    shell::SandboxProbe absent(tools);
    EXPECT_FALSE(absent.finish().launcher_present);
    EXPECT_EQ(absent.finish().trial, Trial::NotRun);
}

TEST(SandboxProbe, AStuckTrialIsStoppedAndCountsAsNoSandbox) {
    Scratch scratch;
    shell::SandboxTools tools;
    tools.bus_proxy = scratch.program("proxy", "exit 0");
    const auto pid_file = scratch.path() / "pid";
    const std::string note_pid = "echo $$ > '" + pid_file.string() + "'\n";
    // Stuck with its output open, and stuck after closing it (its end of
    // file is no end of the trial).
    for (const std::string& body : {note_pid + "exec sleep 600", "exec 2>&-\n" + note_pid + "exec sleep 600"}) {
        std::filesystem::remove(pid_file);
        tools.launcher = scratch.program("stuck", body);
        shell::SandboxProbe probe(tools);
        const int pid = Scratch::started(pid_file);
        ASSERT_GT(pid, 0) << body;
        EXPECT_EQ(probe.finish(std::chrono::milliseconds(300)).trial, Trial::TimedOut) << body;
        EXPECT_FALSE(shell::decide_sandbox(probe.finish(), tools).enabled);
        // Nothing of the trial is left running (nor left unreaped).
        EXPECT_NE(::kill(pid, 0), 0) << body;
    }
}

TEST(SandboxProbe, AProbeDroppedUnfinishedLeavesNothingRunning) {
    Scratch scratch;
    shell::SandboxTools tools;
    tools.bus_proxy = scratch.program("proxy", "exit 0");
    const auto pid_file = scratch.path() / "pid";
    tools.launcher = scratch.program("slow", "echo $$ > '" + pid_file.string() + "'\nexec sleep 600");
    int pid = 0;
    {
        shell::SandboxProbe probe(tools);
        pid = Scratch::started(pid_file);
    }
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid, 0), 0);
}

}  // namespace
