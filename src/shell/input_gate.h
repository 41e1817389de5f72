// The user's inputs, counted for the whole app: what one input may start (a
// window, a program, a print dialog) it starts once, whichever window asks;
// an idle user lets the backend rest; spell checking starts with the first
// field there is to check.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/backend.h"

namespace shell {

class InputGate {
public:
    // `spelling`: the program's languages for a locale without a dictionary;
    // none: no spell checking.
    InputGate(Engine& engine, std::optional<std::vector<std::string>> spelling)
        : engine_(engine), spelling_(std::move(spelling)) {}

    // The user pressed a key or a button in a window, or brought one to the
    // front: no longer idle, until the backend's idle timeout.
    void user_active();
    // The user pressed a key or a button in `window`'s page.
    void user_input(const Window& window);
    // Whether this input of the user may still open a window or a program.
    bool take_input(bool user_gesture);
    // Whether a page's print request may show the print dialog: once per
    // input of the user, so a page asking again and again cannot keep the
    // modal dialog (and with it the menu) from the user.
    bool take_print();
    // Whether the user's last input went to `window`.
    bool last_input_in(const Window& window) const { return last_input_window_ == &window; }
    unsigned input_serial() const { return input_serial_; }
    // The user's focus went into an editable field of a page that is not
    // the app's own.
    void editable_field_focused();
    // The window is gone: no input goes to it any more.
    void window_closed(const Window& window);

private:
    Engine& engine_;
    std::optional<std::vector<std::string>> spelling_;
    bool spell_checking_ = false;
    // A caret that blinks for ever keeps the page repainting while the user is
    // away: the backend hears when the user has been away long enough.
    std::unique_ptr<Timer> idle_timeout_;
    bool user_idle_ = false;
    unsigned input_serial_ = 0;
    const Window* last_input_window_ = nullptr;
    std::optional<unsigned> opened_serial_;   // the input that last opened a window or a program
    std::optional<unsigned> printed_serial_;  // the input a page's print dialog last came with
};

}  // namespace shell
