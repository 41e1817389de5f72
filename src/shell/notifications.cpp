#include "shell/notifications.h"

#include <algorithm>
#include <string>
#include <utility>

#include "shell/app.h"
#include "shell/manifest.h"
#include "shell/markup.h"
#include "shell/window.h"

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

NotificationCentre::NotificationCentre(Window& window, Poster& poster, const NotificationLimits& limits,
                                       std::function<Clock::time_point()> clock)
    : window_(window), poster_(poster), limits_(limits), clock_(std::move(clock)), pacing_(limits) {}

NotificationCentre::~NotificationCentre() = default;

void NotificationCentre::shown(Key key, PageNotification notification) {
    shown_[key].page = std::move(notification);
    carry_out(pacing_.arrive(key, clock_()));
    schedule_wake();
}

void NotificationCentre::carry_out(const NotificationPacing::Step& step) {
    if (step.dropped) close_on_page(*step.dropped);
    if (!step.send) return;
    auto sent = shown_.find(*step.send);
    if (sent == shown_.end()) return;
    sent->second.sent = true;
    if (step.replacing) hand_place(*step.replacing, sent->second);
    // Whether the body is read as markup decides how the page's text is sent.
    poster_.ask_capabilities(*step.send);
}

void NotificationCentre::hand_place(Key key, Shown& successor) {
    auto old = shown_.find(key);
    if (old == shown_.end()) return;
    if (old->second.id != 0) {
        // The service changes the notice in place: it keeps its id and shows the successor's text.
        successor.replaces = old->second.id;
        shown_.erase(old);
    } else {
        old->second.withdrawn = true;  // not on the desktop yet: it leaves once the service answers
    }
    poster_.close_on_page(key);
}

void NotificationCentre::schedule_wake() {
    wake_.reset();
    const auto at = pacing_.wake_at();
    if (!at) return;
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(*at - clock_());
    wake_ = window_.app().start_timer(std::max(delay, std::chrono::milliseconds(0)), [this] {
        wake_.reset();
        carry_out(pacing_.due(clock_()));
        schedule_wake();
    });
}

void NotificationCentre::close_on_page(Key key) {
    if (shown_.erase(key) != 0) poster_.close_on_page(key);
}

void NotificationCentre::capabilities(Key key, bool body_markup) {
    auto it = shown_.find(key);
    if (it == shown_.end()) return;
    if (it->second.withdrawn) {
        shown_.erase(it);
        pacing_.gone(key);
        return;
    }
    poster_.post(key, desktop_notice(window_.app().manifest(), it->second.page, body_markup, limits_),
                 it->second.replaces);
}

void NotificationCentre::delivered(Key key, DesktopId id) {
    auto it = shown_.find(key);
    if (it == shown_.end()) return;
    if (id != 0 && !it->second.withdrawn) {
        it->second.id = id;
        return;
    }
    // Refused by the service, or no longer wanted by the page.
    if (id != 0) poster_.close_on_service(id);
    const bool refused = !it->second.withdrawn;
    shown_.erase(it);
    pacing_.gone(key);
    // A notice the desktop would not show is over for the page as well:
    // it hears it closed rather than waiting for ever.
    if (refused) poster_.close_on_page(key);
}

void NotificationCentre::closed_by_page(Key key) {
    auto it = shown_.find(key);
    if (it == shown_.end()) return;
    pacing_.gone(key);
    if (!it->second.sent) {
        shown_.erase(it);  // it was waiting for its turn: the service never heard of it
        return;
    }
    if (it->second.id == 0) {
        it->second.withdrawn = true;  // closed once the service has answered
        return;
    }
    poster_.close_on_service(it->second.id);
    shown_.erase(it);
}

std::map<NotificationCentre::Key, NotificationCentre::Shown>::iterator NotificationCentre::find(DesktopId id) {
    if (id == 0) return shown_.end();
    return std::find_if(shown_.begin(), shown_.end(), [id](const auto& entry) { return entry.second.id == id; });
}

void NotificationCentre::activation_token(DesktopId id, std::string token) {
    if (auto it = find(id); it != shown_.end()) it->second.activation = std::move(token);
}

void NotificationCentre::clicked(DesktopId id) {
    auto it = find(id);
    if (it == shown_.end()) return;
    const Key key = it->first;
    const std::string token = std::exchange(it->second.activation, {});
    // The click is the user asking for the window whose page told them;
    // the click's token lets it take the focus.
    window_.notification_clicked(token);
    poster_.click_on_page(key);
}

void NotificationCentre::closed_by_service(DesktopId id) {
    auto it = find(id);
    if (it == shown_.end()) return;
    const Key key = it->first;
    pacing_.gone(key);
    shown_.erase(it);
    poster_.close_on_page(key);
}

bool NotificationCentre::close_all() {
    bool closed = false;
    for (const auto& [key, shown] : shown_) {
        if (shown.id == 0) continue;
        poster_.close_on_service(shown.id);
        closed = true;
    }
    return closed;
}

}  // namespace shell
