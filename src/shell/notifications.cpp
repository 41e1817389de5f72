#include "shell/notifications.h"

#include <string>

#include "shell/manifest.h"
#include "shell/markup.h"

namespace shell {

namespace {

constexpr std::string_view kEllipsis = "\u2026";

bool continues_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The length in bytes of the first `chars` characters of `text`.
std::size_t prefix_bytes(std::string_view text, std::size_t chars) {
    std::size_t i = 0;
    for (std::size_t started = 0; i < text.size(); ++i) {
        if (continues_character(text[i])) continue;
        if (started++ == chars) break;
    }
    return i;
}

}  // namespace

std::string cut_text(std::string_view text, std::size_t max_chars) {
    if (prefix_bytes(text, max_chars) == text.size()) return std::string(text);
    if (max_chars == 0) return {};
    std::string cut(text.substr(0, prefix_bytes(text, max_chars - 1)));
    cut += kEllipsis;
    return cut;
}

DesktopNotice desktop_notice(const Manifest& manifest, const PageNotification& notification, bool body_markup,
                             const NotificationLimits& limits) {
    DesktopNotice notice;
    notice.app_name = manifest.product_name;
    notice.desktop_entry = manifest.identifier;
    notice.icon = manifest.identifier;
    // A notice without a summary shows as an empty line; the app's name says at least whose it is.
    notice.summary = notification.title.empty() ? std::string(manifest.product_name)
                                                : cut_text(notification.title, limits.title_chars);
    // Cut before escaping: a cut never splits a character reference.
    const std::string body = cut_text(notification.body, limits.body_chars);
    notice.body = body_markup ? escape_markup(body) : body;
    return notice;
}

NotificationPacing::Step NotificationPacing::arrive(Key key, Clock::time_point now) {
    // Only the newest of those beyond the limit is worth showing.
    const std::optional<Key> dropped = waiting_;
    waiting_ = key;
    Step step = send_waiting(now, dropped.has_value());
    step.dropped = dropped;
    return step;
}

NotificationPacing::Step NotificationPacing::due(Clock::time_point now) { return send_waiting(now, true); }

std::optional<NotificationPacing::Clock::time_point> NotificationPacing::wake_at() const {
    if (!waiting_ || limits_.per_period == 0) return std::nullopt;
    if (sent_.size() < limits_.per_period) return Clock::time_point{};  // already
    // When the send that fills the last turn has left the period.
    return sent_[sent_.size() - limits_.per_period] + limits_.period;
}

void NotificationPacing::gone(Key key) {
    if (waiting_ == key) waiting_.reset();
    if (shown_ == key) shown_.reset();
}

bool NotificationPacing::turn_free(Clock::time_point now) {
    while (!sent_.empty() && now - sent_.front() >= limits_.period) sent_.pop_front();
    return sent_.size() < limits_.per_period;
}

NotificationPacing::Step NotificationPacing::send_waiting(Clock::time_point now, bool waited) {
    if (!waiting_ || !turn_free(now)) return {};
    Step step;
    step.send = waiting_;
    // One that had to wait takes the place of the last one shown: a burst
    // leaves a few notices on the desktop, the last with the newest text.
    if (waited) step.replacing = shown_;
    sent_.push_back(now);
    shown_ = waiting_;
    waiting_.reset();
    return step;
}

}  // namespace shell
