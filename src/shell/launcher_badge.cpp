/*
 * Merges count and progress into one state, passes it through the throttle and either publishes
 * the result or starts a timer that asks again.
 */
#include "shell/launcher_badge.h"

namespace shell {

void LauncherBadge::set_count(std::optional<std::int64_t> count, Clock::time_point now) {
    // Starts from the wanted state, not the shown one, to keep a progress still waiting.
    LauncherState state = throttle_.wanted();
    state.count = count;
    want(state, now);
}

void LauncherBadge::set_progress(std::optional<double> progress, Clock::time_point now) {
    LauncherState state = throttle_.wanted();
    state.progress = progress;
    want(state, now);
}

void LauncherBadge::clear() {
    due_.reset();
    if (throttle_.shown() != LauncherState{}) {
        engine_.show_launcher({});
        throttle_.shown_directly({});
    }
}

void LauncherBadge::want(const LauncherState& state, Clock::time_point now) { carry_out(throttle_.want(state, now)); }

void LauncherBadge::carry_out(const LauncherThrottle::Step& step) {
    if (step.send) engine_.show_launcher(*step.send);
    // due() never asks for another wait, so the callback does not replace its own timer.
    if (step.wait) due_ = engine_.start_timer(*step.wait, [this] { carry_out(throttle_.due()); });
}

}  // namespace shell
