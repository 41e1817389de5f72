// One app per profile on Linux: the names of the lock and the socket, whose
// runtime directory counts, and the hand-over itself over a real socket (no
// display).
#include "shell/linux/single_instance.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(InstancePaths, OneProfileOneNameAndOtherProfilesNeverMeet) {
    char tmpl[] = "/tmp/shell-profiles-XXXXXX";
    const fs::path root = mkdtemp(tmpl);
    fs::create_directories(root / "home-a/data");
    fs::create_symlink(root / "home-a", root / "link-to-a");
    const fs::path run = "/run/user/1000";

    const auto a = shell::instance_paths(run, "ru.example.app", root / "home-a/data/ru.example.app");
    EXPECT_EQ(a.lock.parent_path(), run);
    EXPECT_EQ(a.socket.parent_path(), run);
    EXPECT_TRUE(a.lock.filename().string().starts_with("ru.example.app-"));
    EXPECT_NE(a.lock, a.socket);
    // The same profile, also through a link and before its directory exists.
    EXPECT_EQ(shell::instance_paths(run, "ru.example.app", root / "link-to-a/data/ru.example.app").socket, a.socket);
    // Another HOME, another application.
    EXPECT_NE(shell::instance_paths(run, "ru.example.app", root / "home-b/data/ru.example.app").socket, a.socket);
    EXPECT_NE(shell::instance_paths(run, "ru.example.other", root / "home-a/data/ru.example.app").socket, a.socket);
    // However long the identifier, the socket's name stays short.
    const std::string long_id = "ru.example." + std::string(200, 'x');
    const auto long_named = shell::instance_paths(run, long_id, root / "home-a/data");
    EXPECT_EQ(long_named.socket.filename().native().size(), a.socket.filename().native().size());
    EXPECT_LE(a.socket.filename().native().size(), 24u);
    fs::remove_all(root);
}

TEST(InstancePaths, OnlyADirectoryNobodyElseWritesInIsPrivateAndAnotherUsersIsNeverTrusted) {
    using shell::DirectoryTrust;
    const uid_t me = 1000, other = 1001, root = 0;
    struct Case {
        uid_t owner;
        mode_t mode;
        uid_t user;
        DirectoryTrust trust;
    } cases[] = {
        {me, S_IFDIR | 0700, me, DirectoryTrust::Private},
        {me, S_IFDIR | 0755, me, DirectoryTrust::Private},  // others may look, not plant
        {me, S_IFDIR | 0770, me, DirectoryTrust::Shared},
        {me, S_IFDIR | 0777, me, DirectoryTrust::Shared},
        {root, S_IFDIR | 01777, me, DirectoryTrust::Shared},  // /tmp
        {root, S_IFDIR | 0755, me, DirectoryTrust::Foreign},
        {root, S_IFDIR | 0700, root, DirectoryTrust::Private},
        {other, S_IFDIR | 0700, me, DirectoryTrust::Foreign},
        {other, S_IFDIR | 01777, me, DirectoryTrust::Foreign},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::directory_trust(c.owner, c.mode, c.user), c.trust)
            << c.owner << " " << std::oct << c.mode << " " << std::dec << c.user;
}

class Claims : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/shell-instance-XXXXXX";
        dir_ = mkdtemp(tmpl);
        paths_ = shell::instance_paths(dir_ / "run", "ru.example.app", dir_ / "data");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Claims from another thread, as a second process would, while this one
    // runs the main loop that serves the socket.
    shell::Result<shell::InstanceClaim> claim_elsewhere(const std::string& token, std::chrono::milliseconds patience) {
        auto later = std::async(std::launch::async, [&] {
            return shell::claim_instance(paths_, {token}, [](const shell::Activation&) {
                ADD_FAILURE() << "the later launch was activated";
            }, patience);
        });
        while (later.wait_for(1ms) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
        return later.get();
    }

    fs::path dir_;
    shell::InstancePaths paths_;
};

TEST_F(Claims, TheFirstLaunchHoldsTheProfileALaterOneHandsItsTokenOverAndEnds) {
    // A runtime directory made here is the user's alone.
    ASSERT_TRUE(shell::claim_instance(paths_, {}, {}).ok());
    EXPECT_EQ(fs::status(paths_.socket.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    // Left by an app that was killed: no obstacle.
    std::ofstream(paths_.socket) << "stale";

    std::vector<shell::Activation> activations;
    auto first = shell::claim_instance(paths_, {"first"}, [&](const shell::Activation& a) { activations.push_back(a); });
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_FALSE(first->handed_over);
    ASSERT_NE(first->lock, nullptr);
    EXPECT_TRUE(first->lock->listening());

    for (const char* token : {"second_TIME1", ""}) {
        auto later = claim_elsewhere(token, shell::kHandOverPatience);
        ASSERT_TRUE(later.ok()) << later.error();
        EXPECT_TRUE(later->handed_over);
        EXPECT_EQ(later->lock, nullptr);
    }
    EXPECT_EQ(activations, (std::vector<shell::Activation>{{"second_TIME1"}, {""}}));

    // The app ends: its socket goes, and the next launch holds the profile.
    first->lock.reset();
    EXPECT_FALSE(fs::exists(paths_.socket));
    auto next = shell::claim_instance(paths_, {}, {});
    ASSERT_TRUE(next.ok());
    EXPECT_FALSE(next->handed_over);
    EXPECT_NE(next->lock, nullptr);
}

TEST_F(Claims, AHolderThatNeverAnswersFailsTheLaunchAndOneThatEndsLetsItRun) {
    fs::create_directories(paths_.lock.parent_path());
    const int held = ::open(paths_.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    auto refused = claim_elsewhere("", 100ms);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("does not answer"), std::string::npos);

    // The holder ends while a later launch keeps trying: that launch runs the app.
    auto later = std::async(std::launch::async, [&] { return shell::claim_instance(paths_, {}, {}, 10s); });
    ::close(held);
    auto taken = later.get();
    ASSERT_TRUE(taken.ok()) << taken.error();
    EXPECT_FALSE(taken->handed_over);
    EXPECT_NE(taken->lock, nullptr);
}

TEST_F(Claims, ARuntimeDirectoryTooLongForASocketAddressStillServesLaterLaunches) {
    // Far beyond the 108 bytes of a socket address.
    paths_ = shell::instance_paths(dir_ / std::string(120, 'r') / std::string(120, 'u'), "ru.example.app", dir_ / "data");
    ASSERT_GT(paths_.socket.native().size(), sizeof(sockaddr_un::sun_path));

    std::vector<shell::Activation> activations;
    auto first = shell::claim_instance(paths_, {}, [&](const shell::Activation& a) { activations.push_back(a); });
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_NE(first->lock, nullptr);
    EXPECT_TRUE(first->lock->listening());
    EXPECT_TRUE(fs::is_socket(paths_.socket));

    auto later = claim_elsewhere("long_TIME1", 10s);
    ASSERT_TRUE(later.ok()) << later.error();
    EXPECT_TRUE(later->handed_over);
    EXPECT_EQ(activations, std::vector<shell::Activation>{{"long_TIME1"}});
    first->lock.reset();
    EXPECT_FALSE(fs::exists(paths_.socket));
}

TEST_F(Claims, AnAppThatCannotListenLetsTheProfileGoSoNoLaterLaunchWaitsForIt) {
    // Something at the socket's name that no unlink removes.
    fs::create_directories(paths_.socket);
    fs::create_directories(paths_.socket / "inside");
    auto first = shell::claim_instance(paths_, {}, {});
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_FALSE(first->handed_over);
    EXPECT_EQ(first->lock, nullptr) << "runs unguarded";

    auto later = shell::claim_instance(paths_, {}, {}, 10s);
    ASSERT_TRUE(later.ok()) << later.error();
    EXPECT_FALSE(later->handed_over);
}

// Acting as another user needs root; elsewhere these cases are skipped.
class ClaimsAmongUsers : public Claims {
protected:
    static constexpr uid_t kStranger = 65534;

    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
        Claims::SetUp();
        // A runtime directory everyone may write in, as a shared /tmp is.
        fs::permissions(dir_, fs::perms(0755));
        fs::create_directories(paths_.lock.parent_path());
        fs::permissions(paths_.lock.parent_path(), fs::perms(01777));
    }
    void TearDown() override {
        if (stranger_ > 0) {
            ::kill(stranger_, SIGKILL);
            ::waitpid(stranger_, nullptr, 0);
        }
        if (::geteuid() == 0) Claims::TearDown();
    }

    // Another user's process that holds this profile's lock (a file of
    // theirs, or this user's own file opened before it changed user) and
    // answers every launch at the socket's name, as that user's app would.
    void start_stranger(bool their_lock_file) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const std::string lock = paths_.lock, socket = paths_.socket;
        stranger_ = ::fork();
        ASSERT_GE(stranger_, 0);
        if (stranger_ == 0) {
            int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0666);
            if (their_lock_file && (::fchown(fd, kStranger, kStranger) != 0 || ::fchmod(fd, 0666) != 0)) ::_exit(2);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(2);
            int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
            ::unlink(socket.c_str());
            if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
            ::chmod(socket.c_str(), 0666);
            if (::setresgid(kStranger, kStranger, kStranger) != 0 || ::setresuid(kStranger, kStranger, kStranger) != 0)
                ::_exit(2);
            if (::listen(listener, 8) != 0) ::_exit(2);
            (void)!::write(ready[1], "r", 1);
            for (;;) {
                int peer = ::accept(listener, nullptr, nullptr);
                char buffer[4096];
                if (peer < 0) continue;
                if (::read(peer, buffer, sizeof buffer) > 0) (void)!::write(peer, "ok\n", 3);
                ::close(peer);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the stranger did not start";
        ::close(ready[0]);
    }

    pid_t stranger_ = -1;
};

// Without the checks the launch went to the other user's app (token and all)
// and this one ended with no window.
TEST_F(ClaimsAmongUsers, AnotherUsersLockFileCountsForNothing) {
    start_stranger(/*their_lock_file=*/true);
    // Long patience: a launch that waited for an answer would fail here.
    auto claim = shell::claim_instance(paths_, {"secret_TIME1"}, {}, 30s);
    ASSERT_TRUE(claim.ok()) << claim.error();
    EXPECT_FALSE(claim->handed_over);
    EXPECT_EQ(claim->lock, nullptr);
}

TEST_F(ClaimsAmongUsers, AnotherUsersAppIsNeverHandedTheLaunchThisOneStartsByItself) {
    start_stranger(/*their_lock_file=*/false);
    auto claim = shell::claim_instance(paths_, {"secret_TIME1"}, {}, 30s);
    ASSERT_TRUE(claim.ok()) << claim.error();
    EXPECT_FALSE(claim->handed_over);
    EXPECT_EQ(claim->lock, nullptr);
}

TEST_F(ClaimsAmongUsers, AnotherUsersProcessCannotBringTheWindowForward) {
    std::vector<shell::Activation> activations;
    auto first = shell::claim_instance(paths_, {}, [&](const shell::Activation& a) { activations.push_back(a); });
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_NE(first->lock, nullptr);
    // As if the socket's mode kept nobody out.
    fs::permissions(paths_.socket, fs::perms(0666));

    const std::string socket = paths_.socket;
    const pid_t launch = ::fork();
    ASSERT_GE(launch, 0);
    if (launch == 0) {
        if (::setresgid(kStranger, kStranger, kStranger) != 0 || ::setresuid(kStranger, kStranger, kStranger) != 0)
            ::_exit(2);
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
        if (::write(fd, "activate stranger\n", 18) != 18) ::_exit(3);
        char answer[8] = {};
        const ssize_t n = ::read(fd, answer, sizeof answer);
        ::_exit(n > 0 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(launch, &status, WNOHANG) == 0) g_main_context_iteration(nullptr, FALSE);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered; 2, 3: the stranger could not try";
    EXPECT_TRUE(activations.empty());

    // This user's own launch still comes through.
    auto later = claim_elsewhere("mine", 10s);
    ASSERT_TRUE(later.ok()) << later.error();
    EXPECT_TRUE(later->handed_over);
    EXPECT_EQ(activations, std::vector<shell::Activation>{{"mine"}});
}

TEST_F(ClaimsAmongUsers, ARuntimeDirectoryOfAnotherUserIsNotUsed) {
    fs::permissions(paths_.lock.parent_path(), fs::perms(0700));
    ASSERT_EQ(::chown(paths_.lock.parent_path().c_str(), kStranger, kStranger), 0);
    auto claim = shell::claim_instance(paths_, {}, {}, 30s);
    ASSERT_TRUE(claim.ok()) << claim.error();
    EXPECT_FALSE(claim->handed_over);
    EXPECT_EQ(claim->lock, nullptr);
    EXPECT_FALSE(fs::exists(paths_.lock)) << "nothing is made there";
}

}  // namespace
