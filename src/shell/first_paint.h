// When a window that opens on the app's own page first lets that page be
// seen. Such a page asks the native side where to go before it shows
// anything: painting it before it has decided costs the start a full style,
// layout and paint that the bridge's replies wait behind, and is wasted when
// the page moves on at once. So the page is held unpainted until it has
// decided, and shown then, or when the document it moves to arrives, or when
// a deadline says that it never will.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace shell {

// What the app's own page has decided, as the program reads it from the
// page's calls.
enum class PageDecision {
    Stay,   // it shows itself here, for the user: show it at once
    Leave,  // it moves the window on to another document
};

// A colour the window shows where no page is painted yet.
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
};

// The hold of one window's first page: it reacts to what happens to the page
// and says when to show it. Plain state, no clock: a step names the timer to
// start, and the owner reports timer_fired() when it runs out.
class FirstPaint {
public:
    using Duration = std::chrono::milliseconds;

    struct Step {
        bool reveal = false;
        // Start this timer, in place of any started before.
        std::optional<Duration> timer;
        bool operator==(const Step&) const = default;
    };

    // The window opens on the app's own page, held.
    Step start();
    // The page has decided.
    Step decided(PageDecision decision);
    // The web view began loading a new top document.
    Step load_started();
    // A new top document was committed; `own` when it is the app's own page.
    Step committed(bool own);
    // The page could not be shown: a failed load, a lost web process. What
    // the window shows instead must be seen.
    Step failed();
    Step timer_fired();

    bool held() const { return state_ != State::Shown && state_ != State::Idle; }

    // A page that has not decided by then is shown as it is: its script may
    // have failed, or the machine is slow enough that the user should see
    // something happen.
    static constexpr Duration kUndecidedLimit{1500};
    // After the decision to leave, the navigation should begin at once.
    static constexpr Duration kDecidedLimit{400};
    // A server slower than this to commit its page gets the app's page on
    // screen meanwhile, telling the user where the window is going.
    static constexpr Duration kLeavingGrace{150};

private:
    enum class State {
        Idle,      // never held
        Loading,   // held; the app's page has not committed yet
        Deciding,  // held; the page runs and has not decided
        Decided,   // held; the page decided to leave, its navigation not begun
        Leaving,   // held; the next document is on its way
        Shown,
    };
    Step reveal();

    State state_ = State::Idle;
};

}  // namespace shell
