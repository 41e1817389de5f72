/*
 * Reads a count from a page title and limits how often launcher states go out. want() stores the
 * cleaned state and, unless a wait is running, step() sends it or asks for a wait; due() ends that
 * wait and sends the newest state.
 */
#include "shell/launcher.h"

#include <algorithm>
#include <charconv>

namespace shell {

namespace {

// More digits than any mailbox's count; also keeps the number in range.
constexpr std::size_t kMaxCountDigits = 9;

}  // namespace

std::optional<std::int64_t> title_count(std::string_view title) {
    if (!title.starts_with('(')) return std::nullopt;
    const std::size_t close = title.find(')');
    if (close == std::string_view::npos || close + 1 >= title.size() || title[close + 1] != ' ') return std::nullopt;
    // For "(12) Inbox" close is 3, giving "12"; "() " gives an empty string, refused below.
    const std::string_view digits = title.substr(1, close - 1);
    if (digits.empty() || digits.size() > kMaxCountDigits) return std::nullopt;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::int64_t count = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), count);
    return count;
}

LauncherThrottle::Step LauncherThrottle::want(LauncherState state, Clock::time_point now) {
    // Cleaned before comparing, so that a count of 0 equals none and sends nothing.
    if (state.count && *state.count <= 0) state.count.reset();
    if (state.progress) state.progress = std::clamp(*state.progress, 0.0, 1.0);
    wanted_ = state;
    // The pending wait sends whatever is wanted by then.
    if (waiting_) return {};
    return step(now);
}

LauncherThrottle::Step LauncherThrottle::due() {
    waiting_ = false;
    if (wanted_ == shown_) return {};
    // Sent at 0 ms, with a timer firing at 300, this records 250: a change at 500 goes out at
    // once, not at 550.
    return send(last_sent_ ? *last_sent_ + kInterval : Clock::time_point{});
}

LauncherThrottle::Step LauncherThrottle::step(Clock::time_point now) {
    if (wanted_ == shown_) return {};
    if (last_sent_ && now - *last_sent_ < kInterval) {
        waiting_ = true;
        // Rounded up, so the wait never ends before the interval does.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(kInterval - (now - *last_sent_));
        return {std::nullopt, std::max(left, std::chrono::milliseconds{1})};
    }
    return send(now);
}

LauncherThrottle::Step LauncherThrottle::send(Clock::time_point at) {
    shown_ = wanted_;
    last_sent_ = at;
    return {shown_, std::nullopt};
}

}  // namespace shell
