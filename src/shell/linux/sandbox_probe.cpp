/*
 * Tries out the sandbox tools by running a trial command as a child process and records how it
 * went. The constructor checks the tools and starts the child, finish collects its error output
 * and exit status within a time limit, and stop kills and reaps a child that is still there. pid_
 * and err_ stand for the running child and the read end of its error pipe, and are set to -1 once
 * given up.
 */
#include "shell/linux/sandbox_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace shell {

namespace {

bool executable(const std::filesystem::path& path) { return ::access(path.c_str(), X_OK) == 0; }

}  // namespace

SandboxProbe::SandboxProbe(SandboxTools tools) : tools_(std::move(tools)) {
    findings_.launcher_present = executable(tools_.launcher);
    findings_.bus_proxy_present = executable(tools_.bus_proxy);
    if (!findings_.launcher_present || !findings_.bus_proxy_present) return;

    const SandboxTrialCommand command = sandbox_trial_command(tools_);
    // The options, each ended by a NUL, wait in a pipe of their own (a few
    // hundred bytes: the pipe holds them whole).
    std::string options;
    for (const std::string& option : command.options) options += option + '\0';
    int options_fds[2];
    if (::pipe2(options_fds, O_CLOEXEC) != 0) {
        findings_.trial = SandboxFindings::Trial::Unstartable;
        findings_.status = errno;
        return;
    }
    // Written before the child exists, with no reader yet, so it must fit in the pipe. Closing the
    // write end afterwards lets the child read to an end of file.
    const bool written = ::write(options_fds[1], options.data(), options.size()) ==
                         static_cast<ssize_t>(options.size());
    ::close(options_fds[1]);
    int pipe_fds[2];
    if (!written || ::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        ::close(options_fds[0]);
        findings_.trial = SandboxFindings::Trial::Unstartable;
        // A short write need not set errno, so EIO stands in for it.
        findings_.status = written ? errno : EIO;
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The pipes are close-on-exec, but the copies dup2 makes are not: the child keeps just these
    // two under their new numbers.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, options_fds[0], SandboxTrialCommand::options_fd);
    std::vector<char*> argv;
    for (const std::string& arg : command.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // posix_spawn returns its error number instead of setting errno. argv borrows its strings from
    // command, which outlives the call.
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent's copy of the error pipe's write end must be closed too, or finish would never
    // see the end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(options_fds[0]);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        pid_ = -1;
        findings_.trial = SandboxFindings::Trial::Unstartable;
        findings_.status = spawned;
        return;
    }
    err_ = pipe_fds[0];
}

SandboxProbe::~SandboxProbe() { stop(); }

// Can be called again, as both fields are reset. Waiting after the kill keeps a zombie from being
// left behind.
void SandboxProbe::stop() {
    if (err_ >= 0) ::close(err_);
    err_ = -1;
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
}

const SandboxFindings& SandboxProbe::finish(std::chrono::milliseconds limit) {
    // Without a running child, or on a second call, the findings stand as they are.
    if (finished_ || pid_ <= 0) {
        finished_ = true;
        return findings_;
    }
    finished_ = true;
    // The launcher and what it runs hold the pipe until they end: its end of
    // file is the trial's end.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string said;
    bool ended = false;
    while (!ended) {
        // Worked out anew on each pass, so that output or signals do not stretch the limit.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd watch{err_, POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char chunk[512];
        const ssize_t got = ::read(err_, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // The end of its output, or a pipe that cannot be read: what the
        // trial said is all there is; its end is still to come.
        if (got <= 0) {
            ended = true;
            break;
        }
        // Output beyond the cap is still read but dropped, so that the child does not block on a
        // full pipe.
        if (said.size() < 4096) said.append(chunk, static_cast<size_t>(got));
    }
    // A trial that closed its output is not over yet: it is waited for
    // under the same deadline.
    int status = 0;
    bool reaped = false;
    while (ended && !reaped) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped = true;
        } else if (done < 0 && errno != EINTR) {
            break;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            break;
        } else if (done == 0) {
            ::usleep(2000);
        }
    }
    // Covers a deadline passed in either loop, and also a wait that failed.
    if (!reaped) {
        stop();
        findings_.trial = SandboxFindings::Trial::TimedOut;
        return findings_;
    }
    ::close(err_);
    err_ = -1;
    // The child is reaped and its pid may be reused, so the destructor must not signal it.
    pid_ = -1;
    // Keeps the first line, or everything when there is no newline.
    findings_.said = said.substr(0, said.find('\n'));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        findings_.trial = SandboxFindings::Trial::Passed;
    } else {
        findings_.trial = SandboxFindings::Trial::Failed;
        // A signal is reported as shells do: SIGKILL, 9, gives 137.
        findings_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return findings_;
}

}  // namespace shell
