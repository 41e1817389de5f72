// Whether the web processes get their sandbox: what the app decides and
// says from what the trial of the launcher found, and the mark a start that
// ended while launching it leaves.
#include "shell/sandbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "temp_dir.h"

namespace {

using shell::SandboxFindings;
using Trial = SandboxFindings::Trial;

TEST(SandboxDecision, OnOnlyWhenBothProgramsExistAndTheTrialWentThrough) {
    const shell::SandboxTools tools;
    const auto on = shell::decide_sandbox({true, true, Trial::Passed, 0, ""}, tools);
    EXPECT_TRUE(on.enabled);
    EXPECT_EQ(on.notice, "");

    // A trial that passed does not outweigh a missing proxy, which the engine
    // would start through the launcher and abort on.
    EXPECT_FALSE(shell::decide_sandbox({true, false, Trial::Passed, 0, ""}, tools).enabled);
    EXPECT_FALSE(shell::decide_sandbox({false, true, Trial::Passed, 0, ""}, tools).enabled);
    for (Trial trial : {Trial::NotRun, Trial::Failed, Trial::Unstartable, Trial::TimedOut})
        EXPECT_FALSE(shell::decide_sandbox({true, true, trial, 1, ""}, tools).enabled);
    // The last start died launching it: this one goes without, whatever the trial said.
    EXPECT_FALSE(shell::decide_sandbox({true, true, Trial::Passed, 0, ""}, tools, true).enabled);
}

TEST(SandboxDecision, EveryReasonToStayOffIsOneLineThatNamesTheCause) {
    const shell::SandboxTools tools;
    const std::string refused =
        "bwrap: No permissions to create new namespace, likely because the kernel does not allow non-privileged "
        "user namespaces.";
    struct Case {
        SandboxFindings findings;
        std::string cause;
    } cases[] = {
        {{false, true, Trial::NotRun, 0, ""}, "/usr/bin/bwrap is missing (install bubblewrap)"},
        {{false, false, Trial::NotRun, 0, ""}, "/usr/bin/bwrap is missing (install bubblewrap)"},
        {{true, false, Trial::NotRun, 0, ""}, "/usr/bin/xdg-dbus-proxy is missing (install xdg-dbus-proxy)"},
        {{true, true, Trial::Failed, 1, refused}, refused},
        {{true, true, Trial::Failed, 137, ""}, "a trial run of bwrap failed with status 137"},
        {{true, true, Trial::Unstartable, EACCES, ""}, "/usr/bin/bwrap cannot be started (Permission denied)"},
        {{true, true, Trial::TimedOut, 0, ""}, "a trial run of bwrap did not end in time"},
    };
    for (const auto& c : cases) {
        const auto decision = shell::decide_sandbox(c.findings, tools);
        EXPECT_FALSE(decision.enabled);
        EXPECT_EQ(decision.notice,
                  "velmora desktop: the server's pages run without the web process sandbox: " + c.cause);
        EXPECT_EQ(decision.notice.find('\n'), std::string::npos);
    }
    EXPECT_EQ(shell::decide_sandbox({true, true, Trial::Passed, 0, ""}, tools, true).notice,
              "velmora desktop: the server's pages run without the web process sandbox: the last start ended while "
              "bwrap launched the first web process (the next start tries the sandbox again)");
}

class SandboxMark : public ::testing::Test {
protected:
    velmora::testing::TempDir temp_;
    const std::filesystem::path dir_ = temp_.path();
    const std::filesystem::path file_ = dir_ / "data" / "sandbox-launch";
};

TEST_F(SandboxMark, AStartThatFindsTheMarkTakesItAway) {
    shell::SandboxLaunchMark mark(file_);
    EXPECT_FALSE(mark.take());
    mark.set();  // a launch under way, and the program ends during it
    EXPECT_TRUE(shell::SandboxLaunchMark(file_).take());
    EXPECT_FALSE(mark.take());  // the start after that one tries again
    mark.set();
    mark.clear();  // the launch went through
    EXPECT_FALSE(mark.take());
}

TEST_F(SandboxMark, TheVerdictLeavesTheMarkForTheFirstLaunchAndAStartAfterACrashGoesWithout) {
    const shell::SandboxTools tools;
    const SandboxFindings passed{true, true, Trial::Passed, 0, ""};
    shell::SandboxLaunchMark mark(file_);

    // The sandbox goes on, and the mark is left while its first launch runs.
    const auto first = shell::sandbox_verdict(passed, tools, mark);
    EXPECT_TRUE(first.enabled);
    EXPECT_EQ(first.notice, "");
    EXPECT_TRUE(std::filesystem::is_regular_file(file_));
    // Only the user reads or writes it.
    struct stat st {};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The program ended during that launch: the next start goes without,
    // and says so, in the words of the decision.
    shell::SandboxLaunchMark next(file_);
    const auto second = shell::sandbox_verdict(passed, tools, next);
    EXPECT_FALSE(second.enabled);
    EXPECT_EQ(second.notice, shell::decide_sandbox(passed, tools, /*launch_ended=*/true).notice);
    EXPECT_FALSE(std::filesystem::exists(file_));

    // The start after it tries again; once the launch went through, the mark goes.
    shell::SandboxLaunchMark third(file_);
    EXPECT_TRUE(shell::sandbox_verdict(passed, tools, third).enabled);
    third.clear();
    EXPECT_FALSE(std::filesystem::exists(file_));

    // No sandbox, no mark: nothing is launched in one.
    const auto off = shell::sandbox_verdict({true, true, Trial::Failed, 1, "bwrap: refused"}, tools, mark);
    EXPECT_FALSE(off.enabled);
    EXPECT_EQ(off.notice, "velmora desktop: the server's pages run without the web process sandbox: bwrap: refused");
    EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(SandboxMark, ALinkInTheMarksPlaceIsNeverFollowed) {
    std::filesystem::create_directories(file_.parent_path());
    const auto target = dir_ / "elsewhere";
    std::filesystem::create_symlink(target, file_);
    shell::SandboxLaunchMark(file_).set();
    EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
