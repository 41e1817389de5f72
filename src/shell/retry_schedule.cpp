/*
 * Failures set a countdown from kWaits; second_passed() or prompted() ends it through start(),
 * after which neither fires until failed() runs again.
 */
#include "shell/retry_schedule.h"

#include <iterator>

namespace shell {

void RetrySchedule::failed() {
    constexpr int last = static_cast<int>(std::size(kWaits)) - 1;
    // Failures in a row wait 5, 10, 30, 60, then 300 seconds each time.
    remaining_ = static_cast<int>(kWaits[step_ < last ? step_ : last].count());
    if (step_ < last) ++step_;
    waiting_ = true;
}

void RetrySchedule::succeeded() {
    step_ = 0;
    waiting_ = false;
}

bool RetrySchedule::second_passed(bool shown) {
    prompted_this_second_ = false;
    if (quiet_ < kQuietSeconds) ++quiet_;
    if (!waiting_) return false;
    if (remaining_ > 0) --remaining_;
    return remaining_ == 0 && may_start(shown) && start();
}

bool RetrySchedule::prompted(bool shown) {
    if (!waiting_ || prompted_this_second_) return false;
    // Held back: due as soon as the window may take it.
    if (!may_start(shown)) {
        // At zero, the next second_passed() that may_start() allows starts the attempt.
        remaining_ = 0;
        return false;
    }
    prompted_this_second_ = true;
    return start();
}

bool RetrySchedule::start() {
    waiting_ = false;
    remaining_ = 0;
    return true;
}

}  // namespace shell
