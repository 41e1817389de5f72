#include "shell/input_gate.h"

#include "shell/spelling.h"

namespace shell {

void InputGate::user_active() {
    if (user_idle_) {
        user_idle_ = false;
        engine_.set_user_idle(false);
    }
    idle_timeout_.reset();
    if (auto timeout = engine_.idle_after()) {
        idle_timeout_ = engine_.start_timer(*timeout, [this] {
            user_idle_ = true;
            engine_.set_user_idle(true);
        });
    }
}

void InputGate::user_input(const Window& window) {
    ++input_serial_;
    last_input_window_ = &window;
    user_active();
}

bool InputGate::take_input(bool user_gesture) {
    // The engine marks every call that a click started as a gesture, however
    // many one click makes; the user's own input is what counts.
    if (!user_gesture || input_serial_ == 0 || opened_serial_ == input_serial_) return false;
    opened_serial_ = input_serial_;
    return true;
}

bool InputGate::take_print() {
    // The first request may come before any input: a print view that prints
    // as it opens.
    if (printed_serial_ == input_serial_) return false;
    printed_serial_ = input_serial_;
    return true;
}

void InputGate::editable_field_focused() {
    // Loading the dictionaries holds the main thread for a good while (some
    // 300 ms on a quiet machine, a second on a busy one): not at the start,
    // and not when the server's page has just loaded and the user reaches for
    // it, but when there is first something to check. The app's own pages
    // check no spelling.
    if (spell_checking_ || !spelling_) return;
    spell_checking_ = true;
    const auto languages = spelling_languages(engine_.user_languages(), engine_.spelling_dictionaries(), *spelling_);
    if (!languages.empty()) engine_.start_spell_checking(languages);
}

void InputGate::window_closed(const Window& window) {
    if (last_input_window_ == &window) last_input_window_ = nullptr;
}

}  // namespace shell
