// A page's desktop notifications, shown in the app's name: the desktop files
// them under the app's launcher and icon, not under the web engine, and a
// click on one brings the app's window forward and tells the page.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/manifest.h"

namespace shell {

class NotificationPoster;
class Timer;

class Window;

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

// One window's page notifications on the desktop, from the page's showing
// one to its end: which go out now and which wait their turn (see
// NotificationPacing), which notice takes whose place, when the page hears
// that one closed, what the service is asked to close, and which window a
// click brings forward. The backend reports what its engine's page and the
// desktop's notification service do, by its own key of each of the page's
// notifications and the service's id of each notice, and carries out the
// centre's steps through its Poster.
class NotificationCentre {
public:
    using Key = NotificationPacing::Key;
    using Clock = NotificationPacing::Clock;
    // The service's id of a notice on the desktop; 0 for none.
    using DesktopId = std::uint32_t;

    // What the backend does for the centre (backend.h).
    using Poster = NotificationPoster;

    // `window`: the window whose page shows the notifications; its app
    // gives the manifest, the timers and the click.
    NotificationCentre(Window& window, Poster& poster, const NotificationLimits& limits = {},
                       std::function<Clock::time_point()> clock = &Clock::now);
    ~NotificationCentre();
    NotificationCentre(const NotificationCentre&) = delete;
    NotificationCentre& operator=(const NotificationCentre&) = delete;

    // ---- Events, reported by the backend ---------------------------------
    // Whether the page's notification `key` is followed here (shown and not
    // over yet): shown again, it is on the desktop already.
    bool knows(Key key) const { return shown_.count(key) != 0; }
    // The page shows a notification the centre does not know yet.
    void shown(Key key, PageNotification notification);
    // The service's answer to ask_capabilities().
    void capabilities(Key key, bool body_markup);
    // The service's answer to post(): the notice's id, 0 when it refused.
    void delivered(Key key, DesktopId id);
    // The page closed its notification, or the engine did for a newer one
    // with the same tag.
    void closed_by_page(Key key);
    // The service's token for the next activation that notice `id` brings
    // (it lets the window take the focus).
    void activation_token(DesktopId id, std::string token);
    // The user clicked notice `id` itself.
    void clicked(DesktopId id);
    // The service closed notice `id`: expired, dismissed or gone with a click.
    void closed_by_service(DesktopId id);
    // The window is going: its notices leave the desktop with it, since a
    // click could no longer reach their page. True when any was there.
    bool close_all();

private:
    struct Shown {
        PageNotification page;
        DesktopId id = 0;        // the service's, once it has answered
        DesktopId replaces = 0;  // the service's id of the notice this one takes the place of
        bool sent = false;       // its turn came: the service is or was asked to show it
        bool withdrawn = false;  // closed by the page (or replaced) before the service answered
        std::string activation;  // the token the service gave for the next action
    };

    void carry_out(const NotificationPacing::Step& step);
    // The notice `key` gives its place on the desktop to `successor`, and its page hears it closed.
    void hand_place(Key key, Shown& successor);
    void schedule_wake();
    // The page hears that its notification closed; the centre forgets it.
    void close_on_page(Key key);
    std::map<Key, Shown>::iterator find(DesktopId id);

    Window& window_;
    Poster& poster_;
    NotificationLimits limits_;
    std::function<Clock::time_point()> clock_;
    std::map<Key, Shown> shown_;
    NotificationPacing pacing_;
    std::unique_ptr<Timer> wake_;
};


}  // namespace shell
