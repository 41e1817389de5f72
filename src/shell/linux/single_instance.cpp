// One app per profile on Linux (shell/single_instance.h). The first launch on
// a profile holds a lock that ends with its process (flock: an app that was
// killed leaves nothing that blocks the next start) and listens on a local
// socket beside it. A later launch on the same profile finds the lock taken,
// asks the running app over the socket to come forward, and ends. The socket
// is served from GLib's default main context, which the event loop runs (see
// Engine::run).
//
// The lock counts only in a directory of the user's or as a file of theirs,
// and each end of the socket checks that the other runs as the same user.
#include "shell/linux/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "shell/linux/glib_ptr.h"

namespace shell {

namespace {

constexpr std::string_view kAnswer = "ok\n";
// How long one attempt waits for the running app's answer.
constexpr guint kAnswerTimeoutSeconds = 2;
constexpr std::chrono::milliseconds kRetryPause{25};

// The profile (its data directory) and the application, as one key.
std::string profile_key(std::string_view identifier, const std::filesystem::path& profile) {
    // The same directory reached through a link is the same profile.
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(profile, ec);
    if (ec) canonical = profile;
    std::string keyed(identifier);
    keyed += '\0';
    keyed += canonical.native();
    GCharPtr digest(g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(keyed.data()),
                                                keyed.size()));
    return std::string(digest.get(), 16);
}

bool fits_socket_address(std::string_view path) { return path.size() < sizeof(sockaddr_un::sun_path); }

// The address at which to bind or reach the socket at `path`: the path
// itself, or, when that is too long for a socket address, the same file
// through a descriptor of its directory, held while the address is in use.
class SocketAddress {
public:
    explicit SocketAddress(const std::filesystem::path& path) {
        std::string name = path.native();
        if (!fits_socket_address(name)) {
            const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
            dir_fd_ = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (dir_fd_ < 0) return;
            name = "/proc/self/fd/" + std::to_string(dir_fd_) + "/" + path.filename().native();
            if (!fits_socket_address(name)) return;
        }
        address_ = adopt(g_unix_socket_address_new(name.c_str()));
    }
    ~SocketAddress() {
        if (dir_fd_ >= 0) ::close(dir_fd_);
    }
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    // Null when the socket cannot be named at all.
    GSocketAddress* get() const { return address_.get(); }

private:
    int dir_fd_ = -1;
    GObjectPtr<GSocketAddress> address_;
};

// The user the process at the other end of `connection` ran as when it
// connected or listened; nothing when the system does not say.
std::optional<uid_t> peer_user(GSocketConnection* connection) {
    GError* raw_error = nullptr;
    GObjectPtr<GCredentials> credentials(
        g_socket_get_credentials(g_socket_connection_get_socket(connection), &raw_error));
    GErrorPtr error(raw_error);
    if (!credentials) return std::nullopt;
    const uid_t user = g_credentials_get_unix_user(credentials.get(), &raw_error);
    error.reset(raw_error);
    if (error) return std::nullopt;
    return user;
}

enum class Lock { Taken, Held, Unavailable };

Lock take_lock(const std::filesystem::path& path, int& fd) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return Lock::Unavailable;
    // A lock file someone else made (possible in a shared directory) is
    // theirs to hold: it says nothing about this user's app.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        fd = -1;
        return Lock::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Lock::Taken;
    const int error = errno;
    ::close(fd);
    fd = -1;
    return error == EWOULDBLOCK ? Lock::Held : Lock::Unavailable;
}

enum class HandOver { Answered, Unanswered, Stranger };

// One attempt to reach the running app.
HandOver hand_over(const std::filesystem::path& socket, const std::string& message) {
    SocketAddress address(socket);
    if (address.get() == nullptr) return HandOver::Unanswered;
    auto client = adopt(g_socket_client_new());
    g_socket_client_set_timeout(client.get(), kAnswerTimeoutSeconds);
    GError* raw_error = nullptr;
    auto connection = adopt(
        g_socket_client_connect(client.get(), G_SOCKET_CONNECTABLE(address.get()), nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (!connection) return HandOver::Unanswered;
    // Whoever listens there must be this user's app: anyone else's gets no
    // launch (and no token), and this one starts by itself.
    if (peer_user(connection.get()) != ::geteuid()) {
        g_io_stream_close(G_IO_STREAM(connection.get()), nullptr, nullptr);
        return HandOver::Stranger;
    }
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection.get()));
    if (!g_output_stream_write_all(out, message.data(), message.size(), nullptr, nullptr, nullptr))
        return HandOver::Unanswered;
    std::string answer;
    char buffer[16];
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection.get()));
    while (answer.size() < kAnswer.size()) {
        const gssize n = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    g_io_stream_close(G_IO_STREAM(connection.get()), nullptr, nullptr);
    return answer == kAnswer ? HandOver::Answered : HandOver::Unanswered;
}

// The runtime directory, made private when it is missing; how far it is the user's.
DirectoryTrust prepare_directory(const std::filesystem::path& dir) {
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        if (!ec) std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    }
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return DirectoryTrust::Foreign;
    return directory_trust(info.st_uid, info.st_mode, ::geteuid());
}

// The profile held by this process, and the socket it serves. Dropping it
// removes the socket, then releases the lock.
class SocketLock final : public InstanceLock {
public:
    SocketLock(int fd, std::filesystem::path socket, ActivationHandler on_activation);
    ~SocketLock() override;
    SocketLock(const SocketLock&) = delete;
    SocketLock& operator=(const SocketLock&) = delete;

    bool listening() const override { return service_ != nullptr; }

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

struct SocketLock::Reader {
    SocketLock* owner;  // valid while `cancelled` is not cancelled
    GObjectPtr<GCancellable> cancelled;
    GObjectPtr<GSocketConnection> connection;
    std::string received;
};

SocketLock::SocketLock(int fd, std::filesystem::path socket, ActivationHandler on_activation)
    : fd_(fd), socket_(std::move(socket)), on_activation_(std::move(on_activation)) {
    listen();
}

SocketLock::~SocketLock() {
    if (cancellable_) g_cancellable_cancel(cancellable_.get());
    if (service_) {
        g_socket_service_stop(service_.get());
        g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
        // Removed while the lock is still held: never a successor's socket.
        ::unlink(socket_.c_str());
    }
    if (fd_ >= 0) ::close(fd_);
}

void SocketLock::listen() {
    // Whatever stands at the socket's name was left by an app that was
    // killed: this process holds the lock, so no other one serves it.
    ::unlink(socket_.c_str());
    SocketAddress address(socket_);
    if (address.get() == nullptr) return;
    auto service = adopt(g_socket_service_new());
    GError* raw_error = nullptr;
    const bool bound = g_socket_listener_add_address(G_SOCKET_LISTENER(service.get()), address.get(),
                                                     G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr,
                                                     nullptr, &raw_error);
    GErrorPtr error(raw_error);
    if (!bound) return;
    ::chmod(socket_.c_str(), 0600);
    cancellable_ = adopt(g_cancellable_new());
    g_signal_connect(service.get(), "incoming", G_CALLBACK(on_incoming), this);
    g_socket_service_start(service.get());
    service_ = std::move(service);
}

bool SocketLock::from_this_user(GSocketConnection* connection) const { return peer_user(connection) == ::geteuid(); }

gboolean SocketLock::on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
    auto* owner = static_cast<SocketLock*>(self);
    // Another user's process has no say over this user's window.
    if (!owner->from_this_user(connection)) {
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        return TRUE;
    }
    auto* reader = new Reader{owner, retain(owner->cancellable_.get()), retain(connection), {}};
    g_input_stream_read_bytes_async(g_io_stream_get_input_stream(G_IO_STREAM(connection)),
                                    kLongestActivationMessage, G_PRIORITY_DEFAULT, reader->cancelled.get(), on_read,
                                    reader);
    return TRUE;
}

void SocketLock::on_read(GObject* stream, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reader> reader(static_cast<Reader*>(data));
    GError* raw_error = nullptr;
    GBytesPtr bytes(g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, &raw_error));
    GErrorPtr error(raw_error);
    // Cancelled: the lock is gone, and with it the owner.
    if (!bytes || g_cancellable_is_cancelled(reader->cancelled.get())) return;
    gsize size = 0;
    const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    reader->received.append(chunk != nullptr ? chunk : "", size);
    const bool ended = size == 0 || reader->received.find('\n') != std::string::npos ||
                       reader->received.size() > kLongestActivationMessage;
    if (!ended) {
        Reader* again = reader.release();
        g_input_stream_read_bytes_async(G_INPUT_STREAM(stream), kLongestActivationMessage, G_PRIORITY_DEFAULT,
                                        again->cancelled.get(), on_read, again);
        return;
    }
    auto activation = parse_activation_message(reader->received);
    if (!activation) return;
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(reader->connection.get()));
    g_output_stream_write_all(out, kAnswer.data(), kAnswer.size(), nullptr, nullptr, nullptr);
    g_io_stream_close(G_IO_STREAM(reader->connection.get()), nullptr, nullptr);
    if (reader->owner->on_activation_) reader->owner->on_activation_(*activation);
}

}  // namespace

Activation launch_activation() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return {value};
    }
    return {};
}

InstancePaths instance_paths(const std::filesystem::path& runtime_dir, std::string_view identifier,
                             const std::filesystem::path& profile) {
    std::string name(identifier);
    for (char& c : name)
        if (c == '/' || c == '\0') c = '_';
    const std::string key = profile_key(identifier, profile);
    return {runtime_dir / (name + '-' + key + ".lock"), runtime_dir / (key + ".socket")};
}

DirectoryTrust directory_trust(uid_t owner, mode_t mode, uid_t user) {
    // A directory of root's that everyone may write in is the shared /tmp
    // kind; one of another user's is theirs.
    if (owner != user && owner != 0) return DirectoryTrust::Foreign;
    if (owner == user && (mode & (S_IWGRP | S_IWOTH)) == 0) return DirectoryTrust::Private;
    return (mode & S_IWOTH) != 0 || owner == user ? DirectoryTrust::Shared : DirectoryTrust::Foreign;
}

std::filesystem::path user_runtime_dir() { return g_get_user_runtime_dir(); }

Result<InstanceClaim> claim_instance(const InstancePaths& paths, const Activation& activation,
                                     InstanceLock::ActivationHandler on_activation,
                                     std::chrono::milliseconds patience) {
    const std::filesystem::path dir = paths.lock.has_parent_path() ? paths.lock.parent_path() : ".";
    // In another user's directory nothing is this user's to hold or to reach.
    if (prepare_directory(dir) == DirectoryTrust::Foreign) return InstanceClaim{};
    const std::string message = activation_message(activation);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // Tried again each round: the running app may be ending, and then
        // this launch takes its place.
        int fd = -1;
        switch (take_lock(paths.lock, fd)) {
            case Lock::Taken: {
                auto lock = std::make_unique<SocketLock>(fd, paths.socket, std::move(on_activation));
                // A lock without a socket would keep every later launch waiting
                // for an answer that never comes: let it go and run unguarded.
                if (!lock->listening()) return InstanceClaim{};
                return InstanceClaim{false, std::move(lock)};
            }
            case Lock::Unavailable:
                return InstanceClaim{};
            case Lock::Held:
                break;
        }
        // The running app may not listen yet: it took the lock a moment ago.
        switch (hand_over(paths.socket, message)) {
            case HandOver::Answered:
                return InstanceClaim{true, nullptr};
            case HandOver::Stranger:
                return InstanceClaim{};
            case HandOver::Unanswered:
                break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return fail("another instance runs on this profile but does not answer (" + paths.socket.string() + ")");
        std::this_thread::sleep_for(kRetryPause);
    }
}

}  // namespace shell
