// When an error page tries again by itself: the schedule alone, then a
// window carrying it out over the fake backend.
#include "shell/retry_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/memory_limit.h"

namespace {

using shell::RetrySchedule;

// The seconds until the schedule starts an attempt; -1 for none within an hour.
int seconds_to_attempt(RetrySchedule& schedule, bool shown = true) {
    for (int s = 1; s <= 3600; ++s)
        if (schedule.second_passed(shown)) return s;
    return -1;
}

TEST(RetrySchedule, WaitsGrowWithEachFailureThenRepeatAndStartOverAfterAPage) {
    RetrySchedule schedule;
    std::vector<int> waits;
    for (int i = 0; i < 7; ++i) {
        schedule.failed();
        waits.push_back(seconds_to_attempt(schedule));
    }
    EXPECT_EQ(waits, (std::vector<int>{5, 10, 30, 60, 300, 300, 300}));
    schedule.succeeded();
    EXPECT_FALSE(schedule.waiting());
    EXPECT_EQ(seconds_to_attempt(schedule), -1);  // nothing failed: nothing to try
    schedule.failed();
    EXPECT_EQ(schedule.seconds_left(), 5);
    EXPECT_FALSE(schedule.second_passed(true));
    EXPECT_EQ(schedule.seconds_left(), 4);  // the countdown the page shows
    EXPECT_EQ(seconds_to_attempt(schedule), 4);
}

TEST(RetrySchedule, AMinimisedWindowOrTheUsersRecentInputHoldsTheAttemptBack) {
    RetrySchedule schedule;
    schedule.failed();
    // Minimised: the time runs out, but nothing starts until it is back.
    for (int s = 0; s < 100; ++s) ASSERT_FALSE(schedule.second_passed(false));
    EXPECT_EQ(schedule.seconds_left(), 1);
    EXPECT_TRUE(schedule.second_passed(true));

    // Input in the window: the attempt waits for ten quiet seconds.
    schedule.failed();  // 10 s
    for (int s = 0; s < 9; ++s) ASSERT_FALSE(schedule.second_passed(true));
    schedule.user_input();
    EXPECT_EQ(seconds_to_attempt(schedule), RetrySchedule::kQuietSeconds);
}

TEST(RetrySchedule, TheNetworkOrAWakeTriesAtOnceButAtMostOnceASecond) {
    RetrySchedule schedule;
    EXPECT_FALSE(schedule.prompted(true));  // no error page: nothing to try
    schedule.failed();
    EXPECT_TRUE(schedule.prompted(true));
    // The attempt fails at once, and the signals keep coming in the same second.
    schedule.failed();
    EXPECT_FALSE(schedule.prompted(true));
    EXPECT_FALSE(schedule.prompted(true));
    EXPECT_FALSE(schedule.second_passed(true));
    EXPECT_TRUE(schedule.prompted(true));

    // Held back by the window's state, a prompt is due as soon as it may start.
    schedule.failed();
    schedule.second_passed(true);
    EXPECT_FALSE(schedule.prompted(false));
    EXPECT_FALSE(schedule.second_passed(false));
    EXPECT_TRUE(schedule.second_passed(true));
    schedule.failed();
    schedule.user_input();
    EXPECT_FALSE(schedule.prompted(true));
    EXPECT_EQ(seconds_to_attempt(schedule), RetrySchedule::kQuietSeconds);
}

TEST(PageMemoryLimit, TheSmallerOfTwoGibibytesAndAThirdOfTheMachine) {
    constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;
    struct Case {
        std::optional<std::uint64_t> physical;
        std::optional<std::string_view> override;
        std::optional<std::uint64_t> mib;
    } cases[] = {
        {3 * GiB, std::nullopt, 1024},
        {16 * GiB, std::nullopt, 2048},
        {6 * GiB, std::nullopt, 2048},
        {std::nullopt, std::nullopt, std::nullopt},
        {16 * GiB, "300", 300},
        {std::nullopt, "300", 300},
        // A test's value that is no whole positive number is ignored.
        {16 * GiB, "0", 2048},
        {16 * GiB, "12x", 2048},
        {16 * GiB, "", 2048},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::page_memory_limit_mib(c.physical, c.override), c.mib)
            << (c.physical ? *c.physical : 0) << " " << c.override.value_or("-");
}

}  // namespace
