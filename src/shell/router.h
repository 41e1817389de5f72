// What the parts of the app need of it: its open windows, and the program's
// words for what the user is told. Downloads and logins depend on this, not
// on App.
#pragma once

#include <optional>
#include <utility>

#include "shell/notice.h"
#include "shell/window.h"

namespace shell {

class Router {
public:
    // The window with this id while it is open.
    virtual Window* open_window(WindowId id) const = 0;
    virtual bool is_open(const Window* window) const = 0;
    // `where` while it is open, or else the app's first window; none when
    // no window is open.
    virtual Window* window_for(Window* where) const = 0;
    // The notice the program words for `reason`; none keeps it unsaid.
    virtual std::optional<Notice> word(const NoticeReason& reason) = 0;

    // Tells the user, in the window it concerns (`where`, when still open)
    // or else in the first one, what the program words; gives the window
    // that shows it and the notice's id.
    std::optional<std::pair<Window*, NoticeId>> tell_shown(Window* where, const NoticeReason& reason) {
        auto notice = word(reason);
        Window* shown = window_for(where);
        if (!notice || shown == nullptr) return std::nullopt;
        return std::pair{shown, shown->notify(std::move(*notice))};
    }
    void tell(Window* where, const NoticeReason& reason) { tell_shown(where, reason); }

protected:
    ~Router() = default;
};

}  // namespace shell
