// A native window holding one web view. The shared half lives here: what the
// page may call, where it may go, what a response becomes, which permission
// it gets, and how the window comes back from a failed load or a dead web
// process. A backend derives from Window, implements only the *_impl()
// members, and translates toolkit events into the calls under "Events".
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/menu.h"
#include "shell/navigation.h"
#include "shell/notice.h"
#include "shell/page_requests.h"
#include "shell/timer.h"

namespace shell {

class App;

struct Size {
    int width = 0;
    int height = 0;
};

class Window {
public:
    using Clock = std::chrono::steady_clock;

    Window(App& app, std::string label) : app_(app), label_(std::move(label)) {}
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& label() const { return label_; }
    App& app() const { return app_; }

    // Runs script in the page the web view shows at this moment; does not wait for it.
    void eval(std::string_view script) { eval_impl(script); }
    // Loads an address, whatever state the shown page is in: a page that does
    // not let go (a script that never ends) loses its web process.
    void load(const std::string& url);
    // Loads the shown page again, in the same way; after a failed load, the
    // address that failed.
    void reload();
    void show(bool focus) { show_impl(focus); }
    // Brings the window to the front with the keyboard focus, for the launch
    // that handed over to this app. `token` is the desktop's token of that
    // launch (it lets the window take the focus), empty when there is none.
    void present(std::string_view token) { present_impl(token); }
    // The application menu as this window's menu bar.
    void set_menu(const Menu& menu) { set_menu_impl(menu); }

    // The window's own state as page script may query or (when granted) change it.
    std::string title() const { return title_impl(); }
    Size inner_size() const { return inner_size_impl(); }  // logical pixels
    void set_title(std::string_view title) { set_title_impl(title); }
    void set_size(Size size) { set_size_impl(size); }
    void hide() { hide_impl(); }
    void close() { close_impl(); }

    // Whether the committed top document lies on the built-in origin.
    bool shows_builtin_document() const { return committed_builtin_; }
    // The load that failed last, while the window shows its error page.
    const std::optional<LoadFailure>& failure() const { return failure_; }

    // Tells the user something beside the page. A few notices stay in view
    // at most: the oldest gives way to a new one, and the same text again
    // replaces the one that says it.
    void notify(Notice notice);
    // Opens a file with the user's program for its type; if there is none,
    // the user is told.
    void open_file(const std::filesystem::path& file);
    // Shows a file in its folder in the user's file manager.
    void show_in_folder(const std::filesystem::path& file) { show_in_folder_impl(file); }

    // ---- Events, reported by the backend ---------------------------------
    // The web view began loading a new top document.
    void load_started();
    // A new top document was committed. Decided here, not from the web view's
    // current address, which already names the next page while the previous
    // one still runs.
    void committed(std::string_view url);
    // The top document could not be loaded. True when the window shows its
    // own error page in its place.
    bool load_failed(const LoadFailure& failure);
    // The page's web process is gone: crashed, killed for its memory, or ended
    // by this window (`by_request`).
    void web_process_terminated(bool by_request, Clock::time_point now = Clock::now());
    // The network is back.
    void network_available();
    // A navigation of one of the window's frames is about to start: true lets
    // it go on. An address meant for another application has been handed on.
    bool navigation_requested(std::string_view target, bool user_gesture);
    // The page asks for a new window; the backend opens none of its own.
    void new_window_requested(std::string_view target, bool user_gesture);
    // The user pressed a key or a button in the web view.
    void user_input() { ++input_serial_; }
    ResponseVerdict response_received(const Response& response) { return decide_response(response); }
    // One message of the command bridge from the top document: one reply text.
    std::string bridge_message(std::string_view text) noexcept;
    bool permission_requested(PermissionKind kind);
    // The native window is gone; the app drops this object before it returns.
    void closed();
    // The user pressed a notice's button, or closed the notice.
    void notice_action(NoticeId id, std::size_t action);
    void notice_closed(NoticeId id);
    // No program of the user's could open `target` (an address or a file:
    // URI) that this window handed on.
    void open_failed(const std::string& target);

    // How long a load may wait for the web process to begin it.
    static constexpr std::chrono::milliseconds kStartDeadline{2000};
    // A second crash within this time is not met with the same page again.
    static constexpr std::chrono::seconds kCrashWindow{10};
    // Notices in view at once: more would push the page down unreadably.
    static constexpr std::size_t kMaxNotices = 3;

protected:
    virtual void eval_impl(std::string_view script) = 0;
    virtual void load_impl(const std::string& url) = 0;
    virtual void reload_impl() = 0;
    virtual void show_impl(bool focus) = 0;
    virtual void set_menu_impl(const Menu& menu) = 0;
    virtual std::string title_impl() const = 0;
    virtual Size inner_size_impl() const = 0;
    virtual void set_title_impl(std::string_view title) = 0;
    virtual void set_size_impl(Size size) = 0;
    virtual void hide_impl() = 0;
    virtual void close_impl() = 0;
    // Hands an address to the user's default application for it (browser,
    // mail program, or the program for a file: URI's type), on behalf of
    // this window; reports open_failed() when no program takes it.
    virtual void open_externally_impl(const std::string& url) = 0;
    // Shows `html` as the document of `url` in place of what failed to load.
    virtual void show_error_page_impl(const std::string& html, const std::string& url) = 0;
    // Ends the page's web process; the web view gets a new one at the next load.
    virtual void terminate_web_process_impl() = 0;
    virtual void present_impl(std::string_view token) = 0;
    // Shows a notice above the page, the newest first; reports the user's
    // clicks as notice_action() and notice_closed().
    virtual void show_notice_impl(NoticeId id, const Notice& notice) = 0;
    virtual void dismiss_notice_impl(NoticeId id) = 0;
    // Asks the user's file manager to show `file`, or opens its folder;
    // reports open_failed() when nothing can.
    virtual void show_in_folder_impl(const std::filesystem::path& file) = 0;

private:
    // Hands `url` on to the user's default application: once per input of the
    // user, so that a page cannot start a program over and over from one click.
    void open_externally(const std::string& url, bool user_gesture);
    // A load or reload asked of the web view, watched until it begins.
    void watch_start(std::optional<std::string> url);

    App& app_;
    std::string label_;
    bool committed_builtin_ = false;
    std::string committed_origin_ = "null";  // serialised, for permission requests
    std::optional<LoadFailure> failure_;
    bool error_page_pending_ = false;
    std::optional<Clock::time_point> last_crash_;
    std::unique_ptr<Timer> start_watch_;
    unsigned input_serial_ = 0;
    std::optional<unsigned> external_serial_;  // the input that last opened something outside
    struct ShownNotice {
        NoticeId id;
        Notice notice;
    };
    std::vector<ShownNotice> notices_;  // oldest first
    NoticeId last_notice_ = 0;
};

}  // namespace shell
