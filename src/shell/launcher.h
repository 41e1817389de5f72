// What the app shows on its launcher, the icon in the desktop's dock or task
// bar: a count badge (the unread mail) and a progress bar. This is the part
// that decides what to tell and when; how docks are told is the platform's
// (on Linux, over the session bus: src/shell/linux/launcher_entry.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

struct LauncherState {
    std::optional<std::int64_t> count;  // shown when above 0
    std::optional<double> progress;     // from 0 to 1; none hides the bar

    bool operator==(const LauncherState&) const = default;
};

// The count a webmail puts at the start of its page title: "(3) Входящие"
// gives 3. Only "(", decimal digits, ")" and a space at the very start
// count; anything else (no space, a sign, a number too big to be a count)
// gives none.
std::optional<std::int64_t> title_count(std::string_view title);

// Decides when the launcher's state goes out: a page may change its title a
// thousand times a second, and every update wakes each dock on the desktop.
// A change goes out at once when nothing went out for kInterval, otherwise
// when the interval is over, as the state is then; a state equal to the one
// shown goes nowhere.
class LauncherThrottle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kInterval{250};

    struct Step {
        std::optional<LauncherState> send;         // publish this now
        std::optional<std::chrono::milliseconds> wait;  // then call due() after this long
    };

    // The state the app wants shown now (a count of 0 is no count).
    Step want(LauncherState state, Clock::time_point now);
    // The wait that want() or due() asked for is over. What goes out now
    // counts as sent when the wait was due, so a late timer never stretches
    // the interval for the next change.
    Step due();

    const LauncherState& wanted() const { return wanted_; }
    // What the docks were last told.
    const LauncherState& shown() const { return shown_; }
    // Published outside the throttle (the app's end hides the badge at once).
    void shown_directly(const LauncherState& state) { shown_ = state; }

private:
    Step step(Clock::time_point now);
    Step send(Clock::time_point at);

    LauncherState wanted_;
    LauncherState shown_;
    std::optional<Clock::time_point> last_sent_;
    bool waiting_ = false;
};

}  // namespace shell
