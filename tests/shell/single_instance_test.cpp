// One app per profile, as the shell sees it: the line a later launch sends,
// and what the running app does with it.
#include "shell/single_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_engine.h"

namespace {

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
