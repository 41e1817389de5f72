// The seam a platform backend implements: the toolkit's event loop and its
// windows. Everything else (which windows exist, what their pages may do, when
// the application ends) is decided by App and Window.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "shell/spelling.h"
#include "shell/launcher.h"
#include "shell/logins.h"
#include "shell/manifest.h"
#include "shell/result.h"
#include "shell/timer.h"
#include "shell/window.h"

namespace shell {

class App;

class Engine {
public:
    virtual ~Engine() = default;

    // Starts the toolkit and runs its event loop until quit(). Once the loop
    // runs it calls app.ready(). Gives the status given to quit(), or why the
    // toolkit could not start.
    //
    // The loop must dispatch GLib's default main context on this thread, the
    // one run() is called on: the shell serves later launches of the app
    // from there (single_instance.h), through a socket it starts listening on
    // before run() is called. A backend whose toolkit has a loop of its own
    // iterates that context from it.
    virtual Result<int> run(App& app) = 0;

    // A new native window with its web view, set up as the entry says, not yet
    // shown and showing nothing. With an opener, the web view is related to
    // the opener's (one session; the page that asked for it fills it and can
    // reach it), has no command bridge, and `center` centres the window on
    // the opener's.
    virtual Result<std::unique_ptr<Window>> create_window(const WindowConfig& config, Window* opener = nullptr) = 0;

    // Ends the event loop; run() then returns `status`.
    virtual void quit(int status) = 0;

    // Calls `fire` once from the event loop after `delay`, unless the handle
    // is gone by then.
    virtual std::unique_ptr<Timer> start_timer(std::chrono::milliseconds delay, std::function<void()> fire) = 0;

    // How long a text caret blinks after the user's last input, as the desktop
    // sets it; nothing when it blinks for ever or not at all.
    virtual std::optional<std::chrono::milliseconds> caret_blink_timeout() = 0;
    // Keeps every caret shown without blinking (true), or lets carets blink
    // as the desktop says (false).
    virtual void set_caret_steady(bool steady) = 0;

    // Checks the spelling of what the user types in editable fields.
    virtual void start_spell_checking(const SpellingSetup& setup) = 0;

    // Tells the desktop's docks and task bars what the app's launcher shows;
    // nothing when there is nobody to tell.
    virtual void show_launcher(const LauncherState& state) = 0;

    // The desktop's keyring, for the logins the user lets the app remember;
    // none on a platform without one.
    virtual LoginStore* login_store() { return nullptr; }
};

// The backend of this platform.
std::unique_ptr<Engine> make_platform_engine();

}  // namespace shell
