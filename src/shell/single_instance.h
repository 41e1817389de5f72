// One running app per profile. The first launch on a profile holds it for as
// long as its process runs; a later launch on the same profile asks the
// running app to come forward, and ends. How the profile is held and how a
// later launch reaches the holder is the platform's (on Linux, a lock file
// and a local socket: src/shell/linux/single_instance.cpp), served from the
// event loop the engine runs (see Engine::run).
//
// Only the user's own app is ever handed a launch, and only the user's own
// launches bring it forward. Whenever the profile cannot be held safely the
// app starts as if it were the only one: two windows on a profile are better
// than none.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/backend.h"
#include "shell/result.h"

namespace shell {

// This launch's own request, from the environment the desktop started it with.
Activation launch_activation();

// The one line a later launch sends, and its reading: nothing for anything
// else. A token that would not stay one line is left out.
std::string activation_message(const Activation& activation);
std::optional<Activation> parse_activation_message(std::string_view message);
// Far longer than any token; a peer that sends more is not a launch of ours.
inline constexpr std::size_t kLongestActivationMessage = 4096;

struct InstancePaths {
    std::filesystem::path lock;
    std::filesystem::path socket;
};

// Both in `runtime_dir`, named after the application and the profile (its
// data directory): other profiles, such as other HOMEs or XDG directories of
// the same user, never meet. The socket's name is short and of a fixed
// length; when even so the whole path is too long for a socket address, the
// socket is reached through the directory's descriptor.
InstancePaths instance_paths(const std::filesystem::path& runtime_dir, std::string_view identifier,
                             const std::filesystem::path& profile);

// The user's runtime directory: the session's, else the user's cache directory.
std::filesystem::path user_runtime_dir();

// The profile held by this process, and the way later launches reach it.
// Dropping it stops listening, then lets the profile go.
class InstanceLock {
public:
    using ActivationHandler = std::function<void(const Activation&)>;

    virtual ~InstanceLock() = default;
    // Whether later launches can reach this process.
    virtual bool listening() const = 0;
};

struct InstanceClaim {
    // Another process runs the app on this profile and was asked to come forward.
    bool handed_over = false;
    // Held while this process runs the app and listens for later launches;
    // null when handed over, or when the profile cannot be held safely (no
    // lock or socket can be made there, or they are not the user's alone):
    // the app then runs unguarded rather than not at all.
    std::unique_ptr<InstanceLock> lock;
};

// How long a later launch keeps trying to reach the running app, which may
// still be starting or already ending.
inline constexpr std::chrono::milliseconds kHandOverPatience{5000};

// Takes the profile for this process, or hands `activation` to the process
// that holds it. Fails only when that process does not answer in time.
Result<InstanceClaim> claim_instance(const InstancePaths& paths, const Activation& activation,
                                     InstanceLock::ActivationHandler on_activation,
                                     std::chrono::milliseconds patience = kHandOverPatience);

}  // namespace shell
