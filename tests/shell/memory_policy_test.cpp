// The engine's memory settings for a window that shows one site all day.
#include "shell/memory_policy.h"

#include <gtest/gtest.h>

namespace {

using shell::CacheModel;
using shell::day_long_memory_policy;

TEST(MemoryPolicy, WithoutALimitTheEngineKeepsItsOwnThresholds) {
    const shell::MemoryPolicy policy = day_long_memory_policy(std::nullopt);
    // A default-constructed MemoryPressure supplies the expected values, so the test follows the
    // defaults and does not repeat their numbers.
    const shell::MemoryPressure defaults;
    EXPECT_FALSE(policy.limit_mib);
    EXPECT_EQ(policy.cache_model, CacheModel::WebBrowser);
    EXPECT_DOUBLE_EQ(policy.pressure.conservative_threshold, defaults.conservative_threshold);
    EXPECT_DOUBLE_EQ(policy.pressure.strict_threshold, defaults.strict_threshold);
    EXPECT_DOUBLE_EQ(policy.pressure.poll_interval_s, defaults.poll_interval_s);
}

TEST(MemoryPolicy, FreesFromTheSameSizeWhateverTheLimit) {
    for (std::uint64_t limit : {1024u, 1365u, 2048u}) {
        const shell::MemoryPolicy policy = day_long_memory_policy(limit);
        // Stops here when no limit came back, because the next line dereferences the optional.
        ASSERT_TRUE(policy.limit_mib);
        EXPECT_EQ(*policy.limit_mib, limit);
        // Thresholds are fractions of the limit, so multiplying gives the size back in MiB: 300 is
        // about 0.293 of 1024 but 0.146 of 2048. The slack of 0.5 leaves room for rounding.
        EXPECT_NEAR(policy.pressure.conservative_threshold * static_cast<double>(limit), 300, 0.5) << limit;
        EXPECT_NEAR(policy.pressure.strict_threshold * static_cast<double>(limit), 500, 0.5) << limit;
        EXPECT_LT(policy.pressure.conservative_threshold, policy.pressure.strict_threshold);
        EXPECT_LT(policy.pressure.strict_threshold, 1.0);
        EXPECT_DOUBLE_EQ(policy.pressure.poll_interval_s, 10);
    }
}

TEST(MemoryPolicy, ALimitTooSmallForThoseSizesKeepsTheEnginesFractions) {
    // 500 of 512 MiB would be a fraction of about 0.977, almost at the limit. The limit is still
    // passed on; only the thresholds fall back to the defaults.
    const shell::MemoryPolicy policy = day_long_memory_policy(512);
    const shell::MemoryPressure defaults;
    ASSERT_TRUE(policy.limit_mib);
    EXPECT_EQ(*policy.limit_mib, 512u);
    EXPECT_DOUBLE_EQ(policy.pressure.conservative_threshold, defaults.conservative_threshold);
    EXPECT_DOUBLE_EQ(policy.pressure.strict_threshold, defaults.strict_threshold);
}

}  // namespace
