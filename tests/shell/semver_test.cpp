/*
 * Checks the version parser from both sides: accepted texts must split into the right fields and
 * print back exactly, and malformed ones must give an error that says so. Each test walks a table
 * and stops at the first row whose parse result is the wrong way round.
 */
#include <gtest/gtest.h>

#include "shell/semver.h"

namespace {

// An empty pre or build means that part is absent from the text.
struct Valid {
    const char* text;
    std::uint64_t major, minor, patch;
    const char* pre;
    const char* build;
};

TEST(SemVer, ParsesValidVersionsAndPrintsThemBack) {
    const Valid cases[] = {
        {"0.2.0", 0, 2, 0, "", ""},
        {"10.20.30", 10, 20, 30, "", ""},
        {"1.0.0-alpha", 1, 0, 0, "alpha", ""},
        {"1.0.0-alpha.1", 1, 0, 0, "alpha.1", ""},
        {"1.0.0-0.3.7", 1, 0, 0, "0.3.7", ""},
        {"1.0.0-0alpha", 1, 0, 0, "0alpha", ""},  // alphanumeric: a leading zero is fine
        {"1.0.0-x-y-z.--", 1, 0, 0, "x-y-z.--", ""},
        {"1.0.0+001", 1, 0, 0, "", "001"},  // build metadata may have leading zeros
        {"1.0.0-beta+exp.sha.5114f85", 1, 0, 0, "beta", "exp.sha.5114f85"},
        {"1.0.0+21AF26D3----117B344092BD", 1, 0, 0, "", "21AF26D3----117B344092BD"},
        {"18446744073709551615.0.0", 18446744073709551615ull, 0, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = shell::SemVer::parse(c.text);
        // Must be fatal, since the lines below read the parsed value through v.
        ASSERT_TRUE(v.ok()) << v.error();
        EXPECT_EQ(v->major, c.major);
        EXPECT_EQ(v->minor, c.minor);
        EXPECT_EQ(v->patch, c.patch);
        EXPECT_EQ(v->pre_release, c.pre);
        EXPECT_EQ(v->build, c.build);
        // An exact match is possible because numbers with leading zeros are refused, so no two
        // accepted spellings share the same fields.
        EXPECT_EQ(v->to_string(), c.text);
    }
}

TEST(SemVer, RefusesInvalidVersions) {
    // The last row is one above the largest 64-bit value, which the valid table accepts, so
    // overflow must be refused and not wrap to 0.
    const char* cases[] = {
        "",        "1",         "1.2",          "1.2.3.4",      "1..3",         "01.2.3",     "1.02.3",
        "1.2.03",  "v1.2.3",    " 1.2.3",       "1.2.3 ",       "1.2.-3",       "1.2.3-",     "1.2.3+",
        "1.2.3-+b", "1.2.3-01", "1.2.3-a..b",   "1.2.3-a.",     "1.2.3+b..c",   "1.2.3-a_b",  "1.2.3+a+b",
        "1.2.3-é", "+1.2.3",    "-1.2.3",       "18446744073709551616.0.0",
    };
    for (const char* text : cases) {
        auto v = shell::SemVer::parse(text);
        ASSERT_FALSE(v.ok()) << "accepted \"" << text << "\"";
        EXPECT_NE(v.error().find("is not a semantic version"), std::string::npos) << v.error();
    }
}

}  // namespace
