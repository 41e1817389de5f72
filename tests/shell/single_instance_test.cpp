// One app per profile: the names of the lock and the socket, the line a later
// launch sends, and the hand-over itself over a real socket (no display).
#include "shell/single_instance.h"

#include <gtest/gtest.h>

#include "fake_engine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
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
    fs::remove_all(root);
}

TEST(ActivationMessage, CarriesTheLaunchTokenAsOneLineAndRefusesAnythingElse) {
    for (const std::string token : {"", "host-1234-5_TIME98765", "xdg-activation:some/token+"}) {
        const std::string line = shell::activation_message({token});
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << token;
        EXPECT_EQ(shell::parse_activation_message(line), shell::Activation{token}) << token;
    }
    // A token that would break the line is left out, not sent.
    EXPECT_EQ(shell::activation_message({"a\nactivate b"}), "activate\n");
    EXPECT_EQ(shell::activation_message({std::string(5000, 'x')}), "activate\n");

    const std::string bad_lines[] = {"",        "activate",         "activate \n",        "activated\n",
                                     "activat\n", "hello\n",           "activate a\nb\n",    "activate a\tb\n",
                                     "activate x" + std::string(5000, 'x') + "\n"};
    for (const std::string& bad : bad_lines)
        EXPECT_FALSE(shell::parse_activation_message(bad)) << bad;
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

// What the running app does when a later launch hands over.
TEST(Activation, BringsTheFirstOfTheManifestsWindowsStillOpenForward) {
    std::vector<shell::WindowConfig> windows(2);
    windows[0].label = "main";
    windows[1].label = "other";
    shell::Manifest manifest;
    manifest.identifier = "ru.example.app";
    manifest.windows = windows;
    auto owned = shell::testing::fake_app(manifest, std::make_shared<shell::testing::FakeEngine::Record>());
    shell::App& app = *owned;
    app.ready();
    auto* main = shell::testing::fake(app.get_window("main"));
    auto* other = shell::testing::fake(app.get_window("other"));

    app.activate({"launch_TIME42"});
    EXPECT_EQ(main->presented, std::vector<std::string>{"launch_TIME42"});
    EXPECT_TRUE(other->presented.empty());
    app.window_closed(*main);
    app.activate({});
    EXPECT_EQ(other->presented, std::vector<std::string>{""});
}

}  // namespace
