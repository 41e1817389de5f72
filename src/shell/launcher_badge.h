// What the app's launcher shows in the desktop's docks: the unread count and
// the downloads' progress, sent a few times a second at most.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "shell/backend.h"
#include "shell/launcher.h"

namespace shell {

class LauncherBadge {
public:
    using Clock = std::chrono::steady_clock;

    explicit LauncherBadge(Engine& engine) : engine_(engine) {}

    // The unread count; none hides it.
    void set_count(std::optional<std::int64_t> count, Clock::time_point now = Clock::now());
    // The progress bar, from 0 to 1 (a download under way); none hides it.
    void set_progress(std::optional<double> progress, Clock::time_point now = Clock::now());
    // What the launcher is to show.
    const LauncherState& wanted() const { return throttle_.wanted(); }
    // The badge goes with the app, at once: nothing is left to update it.
    void clear();

private:
    void want(const LauncherState& state, Clock::time_point now);
    void carry_out(const LauncherThrottle::Step& step);

    Engine& engine_;
    LauncherThrottle throttle_;
    std::unique_ptr<Timer> due_;
};

}  // namespace shell
