// A page's desktop notifications, shown in the app's name: the desktop files
// them under the app's launcher and icon, not under the web engine, and a
// click on one brings the app's window forward and tells the page.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "shell/manifest.h"

namespace shell {


// A notification as the page made it (new Notification(title, {body})).
struct PageNotification {
    std::string title;
    std::string body;
};

// What the desktop's notification service is asked to show.
struct DesktopNotice {
    std::string app_name;       // the product's name
    std::string desktop_entry;  // the id of the installed desktop entry: the app's identifier
    std::string icon;           // the themed icon the desktop entry names
    std::string summary;
    std::string body;
};

// How much of a page's notifications the desktop is given. A notification
// service draws every notice it gets: a page that sends thousands, or
// megabytes of text, would otherwise keep it busy and bury the desktop.
struct NotificationLimits {
    // In characters (Unicode code points), the "…" that marks a cut included.
    std::size_t title_chars = 200;
    std::size_t body_chars = 500;
    // At most this many notices of a window's pages go out within `period`;
    // those beyond wait for the next free turn and then take the place of
    // the last one shown, only the newest of them.
    std::size_t per_period = 3;
    std::chrono::milliseconds period{5000};
};

// `text` (UTF-8) cut to at most `max_chars` characters, never inside one;
// a text that was cut ends in "…".
std::string cut_text(std::string_view text, std::size_t max_chars);

// `body_markup`: the service reads the body as markup, so the page's text
// is escaped there and shows as the page wrote it. Title and body are cut
// to the limits first.
DesktopNotice desktop_notice(const Manifest& manifest, const PageNotification& notification, bool body_markup,
                             const NotificationLimits& limits = {});

// Which of a window's notifications reach the desktop, and when. The
// backend reports each notification the page shows (by a key of its own)
// and each one that goes; it carries out the steps it is given, and calls
// due() at wake_at().
class NotificationPacing {
public:
    using Key = std::uint64_t;
    using Clock = std::chrono::steady_clock;

    struct Step {
        std::optional<Key> send;       // goes to the desktop now…
        std::optional<Key> replacing;  // …in place of this one, which the page then hears closed
        std::optional<Key> dropped;    // superseded before it was shown: the page hears it closed
        bool operator==(const Step&) const = default;
    };

    explicit NotificationPacing(const NotificationLimits& limits = {}) : limits_(limits) {}

    // The page shows notification `key`.
    Step arrive(Key key, Clock::time_point now);
    // The time has come that wake_at() gave.
    Step due(Clock::time_point now);
    // When a waiting notification may go; nothing when none waits.
    std::optional<Clock::time_point> wake_at() const;
    // The notification is closed (by its page, by the service or by the
    // user), or was refused: nothing waits for it or takes its place.
    void gone(Key key);

private:
    bool turn_free(Clock::time_point now);
    Step send_waiting(Clock::time_point now, bool waited);

    NotificationLimits limits_;
    std::deque<Clock::time_point> sent_;  // within the last period, oldest first
    std::optional<Key> shown_;            // the last one sent, while it is on the desktop
    std::optional<Key> waiting_;
};


}  // namespace shell
