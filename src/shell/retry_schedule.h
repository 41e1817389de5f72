// When a window showing its error page tries the failed address again by
// itself: a countdown that grows with each failed attempt, cut short when
// the network comes back or the machine wakes. Counted in whole seconds that
// the window's ticker reports, so it holds no clock of its own.
#pragma once

#include <chrono>
#include <optional>

namespace shell {

class RetrySchedule {
public:
    // The waits before the attempts, in order; the last one repeats.
    static constexpr std::chrono::seconds kWaits[] = {std::chrono::seconds(5), std::chrono::seconds(10),
                                                      std::chrono::seconds(30), std::chrono::seconds(60),
                                                      std::chrono::seconds(300)};
    // An input of the user in the window holds an attempt back this long:
    // a page changing under the pointer would take the click elsewhere.
    static constexpr int kQuietSeconds = 10;

    // An attempt (the user's or ours) failed and the error page is shown:
    // the countdown to the next attempt starts, one step longer than the last.
    void failed();
    // A page came: the next failure starts from the first wait again.
    void succeeded();
    // The user pressed a key or a button in the window.
    void user_input() { quiet_ = 0; }
    // One second passed while the error page is shown; `shown`: the window
    // is on screen (not minimised). True when an attempt starts now.
    bool second_passed(bool shown);
    // The network came back or the machine woke: true when an attempt
    // starts now. At most one such attempt each second, whatever the storm.
    bool prompted(bool shown);

    // Whether a countdown runs (the error page is shown and waits).
    bool waiting() const { return waiting_; }
    // The seconds left to show, never under one while the attempt is held back.
    int seconds_left() const { return remaining_ > 1 ? remaining_ : 1; }

private:
    bool may_start(bool shown) const { return shown && quiet_ >= kQuietSeconds; }
    bool start();

    int step_ = 0;          // the wait the next failure starts
    int remaining_ = 0;     // seconds until the attempt
    int quiet_ = kQuietSeconds;  // seconds since the user's last input in the window
    bool waiting_ = false;
    bool prompted_this_second_ = false;
};

}  // namespace shell
