#include "shell/first_paint.h"

namespace shell {

FirstPaint::Step FirstPaint::start() {
    if (state_ != State::Idle) return {};
    state_ = State::Loading;
    return {false, kUndecidedLimit};
}

FirstPaint::Step FirstPaint::decided(PageDecision decision) {
    if (!held()) return {};
    if (decision == PageDecision::Stay) return reveal();
    if (state_ != State::Loading && state_ != State::Deciding) return {};
    state_ = State::Decided;
    return {false, kDecidedLimit};
}

FirstPaint::Step FirstPaint::load_started() {
    // The first load is the page's own; any later one takes the window away from it.
    if (state_ != State::Deciding && state_ != State::Decided) return {};
    state_ = State::Leaving;
    return {false, kLeavingGrace};
}

FirstPaint::Step FirstPaint::committed(bool own) {
    if (!held()) return {};
    if (!own) return reveal();
    // The app's page again (it may load itself anew): it still has to decide,
    // within the time it has already been given.
    state_ = State::Deciding;
    return {};
}

FirstPaint::Step FirstPaint::failed() { return held() ? reveal() : Step{}; }

FirstPaint::Step FirstPaint::timer_fired() { return held() ? reveal() : Step{}; }

FirstPaint::Step FirstPaint::reveal() {
    state_ = State::Shown;
    return {true, std::nullopt};
}

}  // namespace shell
