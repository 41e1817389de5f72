// One running app per profile. The first launch on a profile holds a lock
// that ends with its process (flock: an app that was killed leaves nothing
// that blocks the next start) and listens on a local socket beside it. A
// later launch on the same profile finds the lock taken, asks the running app
// over the socket to come forward, and ends. The socket is served from
// GLib's default main context, which the event loop runs (see Engine::run).
//
// Only the user's own app is ever handed a launch, and only the user's own
// launches bring it forward: the lock counts only in a directory of the
// user's or as a file of theirs, and each end of the socket checks that the
// other runs as the same user. Whenever the profile cannot be held safely the
// app starts as if it were the only one: two windows on a profile are better
// than none.
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/backend.h"
#include "shell/glib_ptr.h"
#include "shell/result.h"

namespace shell {

// This launch's own request, from the environment the desktop started it with.
Activation launch_activation();

// The one line a later launch sends, and its reading: nothing for anything
// else. A token that would not stay one line is left out.
std::string activation_message(const Activation& activation);
std::optional<Activation> parse_activation_message(std::string_view message);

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

// Who else may put files in the runtime directory, by its owner and mode.
enum class DirectoryTrust {
    Private,  // the user's own, and nobody else may write in it
    Shared,   // others may write in it (a shared /tmp): the user's files there are still theirs
    Foreign,  // another user's: nothing in it counts as the user's
};
DirectoryTrust directory_trust(uid_t owner, mode_t mode, uid_t user);

// The user's runtime directory as GLib finds it: the session's, else the
// user's cache directory.
std::filesystem::path user_runtime_dir();

// The profile held by this process, and the socket it serves. Dropping it
// removes the socket, then releases the lock.
class InstanceLock {
public:
    using ActivationHandler = std::function<void(const Activation&)>;

    InstanceLock(int fd, std::filesystem::path socket, ActivationHandler on_activation);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Whether later launches can reach this process.
    bool listening() const { return service_ != nullptr; }

private:
    struct Reader;
    void listen();
    static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);
    bool from_this_user(GSocketConnection* connection) const;
    static void on_read(GObject* stream, GAsyncResult* result, gpointer reader);

    int fd_;
    std::filesystem::path socket_;
    ActivationHandler on_activation_;
    GObjectPtr<GSocketService> service_;
    GObjectPtr<GCancellable> cancellable_;  // for the reads under way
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
