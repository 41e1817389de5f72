// A native window holding one web view. The shared half lives here: what the
// page may call, where it may go, what a response becomes, which permission
// it gets, how the window comes back from a failed load or a dead web
// process, the windows its pages open, the page's leave check before the
// window goes, and the notices beside the page. A backend derives from
// Window, implements only the *_impl() members of WindowBackend (backend.h),
// and translates toolkit events into the calls under "Events".
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/backend.h"
#include "shell/downloads.h"
#include "shell/first_paint.h"
#include "shell/handler_scripts.h"
#include "shell/logins.h"
#include "shell/navigation.h"
#include "shell/notice.h"
#include "shell/page_requests.h"
#include "shell/retry_schedule.h"

namespace shell {

class App;

// Names one window for the whole run: an answer that arrives later (the
// keyring's, a question's) finds its window by this, never by the window's
// address, which a window opened later may take over.
using WindowId = std::uint64_t;

class Window : public WindowBackend {
public:
    using Clock = std::chrono::steady_clock;

    explicit Window(const WindowSeed& seed);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& label() const { return label_; }
    // Never the same for two windows of a run, even once one has closed.
    WindowId id() const { return id_; }
    App& app() const { return app_; }

    // Loads an address, whatever state the shown page is in: a page that does
    // not let go (a script that never ends) loses its web process.
    void load(const std::string& url);
    // Loads the shown page again, in the same way; after a failed load, the
    // address that failed.
    void reload();
    void show(bool focus) { show_impl(focus); }
    // Keeps the page the window opens on from being painted until it has
    // decided where it goes (see FirstPaint); the window shows `background`,
    // the page's own, meanwhile. Asked before the first load.
    void hold_first_paint(Rgb background);
    // Whether the window still holds its first page back.
    bool first_paint_held() const { return first_paint_.held(); }
    // Brings the window to the front with the keyboard focus, for
    // `activation` (a later launch, a click on a notification; none: the
    // app's own wish).
    void present(const Activation& activation = {}) { present_impl(activation); }

    // Asks for the user's attention (the task bar flashes the window) until
    // the window is focused.
    void request_attention(bool wanted);
    bool wants_attention() const { return wants_attention_; }
    // Whether the window has the keyboard focus.
    bool has_focus() const { return has_focus_impl(); }

    // The window's own state as page script may query or (when granted) change it.
    std::string title() const { return title_impl(); }
    Size inner_size() const { return inner_size_impl(); }  // logical pixels
    void set_title(std::string_view title) { set_title_impl(title); }
    void set_size(Size size) { set_size_impl(size); }
    void hide() { hide_impl(); }
    // Closes the window as its close button does.
    void close() { close_impl(); }

    // A window that a page opened: it shows the saved server's pages beside
    // the main window, shares its session, never holds the built-in page and
    // reaches no command. Closing it never ends the app.
    bool secondary() const { return secondary_; }

    // The committed top document's serialised origin ("null" for none).
    const std::string& committed_origin() const { return committed_origin_; }
    // Whether the committed top document lies on the built-in origin.
    bool shows_builtin_document() const { return committed_builtin_; }
    // The load that failed last, while the window shows its error page.
    const std::optional<LoadFailure>& failure() const { return failure_; }

    // Tells the user something beside the page. A few notices stay in view
    // at most: the oldest gives way to a new one, and the same text again
    // replaces the one that says it. A lasting notice never gives way: while
    // every notice in view lasts, a new one waits for a place, unless it is
    // a question (lasting, without progress), which shows at once.
    NoticeId notify(Notice notice);
    // Changes a notice in its place (a download's progress, its end); false
    // when the notice is no longer there.
    bool update_notice(NoticeId id, Notice notice);
    void dismiss_notice(NoticeId id);
    // Asks the user over this window and waits for the answer: true for
    // yes, false for no or when the question was dismissed.
    void ask(const Question& question, std::function<void(bool)> answered) {
        ask_impl(question, std::move(answered));
    }
    // How many downloads this window's page may still start on its own.
    DownloadBudget& download_budget() { return download_budget_; }
    // Opens a file with the user's program for its type; if there is none,
    // the user is told.
    void open_file(const std::filesystem::path& file);
    // Shows a file in its folder in the user's file manager.
    void show_in_folder(const std::filesystem::path& file) { show_in_folder_impl(file); }
    // The desktop offered these files for the new message this window
    // shows: the next file chooser its page opens starts with them selected.
    void offer_files(std::vector<std::filesystem::path> files) { offered_files_ = std::move(files); }
    // The page opens a file chooser: the files it starts with selected (in
    // the first one's folder), offered once; none for the usual chooser.
    std::vector<std::filesystem::path> file_chooser_opened() { return std::exchange(offered_files_, {}); }
    // Downloads `url` in this window's session, as its page would.
    void download(const std::string& url) { download_impl(url); }

    // ---- Events, reported by the backend ---------------------------------
    // The web view began loading a new top document.
    // `target`: the address the load is for, as the web view names it.
    void load_started(std::string_view target = {});
    // The keyboard focus went into an editable field of the page.
    void editable_focused();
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
    // The machine woke from sleep. Like the network coming back, this touches
    // only a window showing its error page: a server's page is left as it
    // is, with whatever the user had half written in it.
    void machine_resumed();
    // The page's web process was ended for taking too much memory: the page
    // comes back as after a crash, and the user is told why; no crash of the
    // page's own, so it never counts towards giving way to the app's page.
    void web_process_exceeded_memory();
    // The page opens a dialog: true lets the web view show it. A page that the
    // window is leaving at the user's request shows no more alerts, confirms
    // or prompts, or it could keep the window from leaving; its leave check
    // ("leave this page?") still shows, since it guards the user's own work.
    bool script_dialog_requested(bool leave_check) const { return leave_check || !leaving_; }
    // A navigation of one of the window's frames is about to start: true lets
    // it go on. An address meant for another application has been handed on.
    bool navigation_requested(std::string_view target, bool user_gesture);
    // The page asks for a new window. Gives the secondary window whose web
    // view (related to this one's) the backend hands to the web view to load
    // the request into; nothing, and the backend opens no window of its own.
    Window* new_window_requested(std::string_view target, bool user_gesture);
    // The user chose the context menu's item that opens a link in a new
    // window: the web view's request for it, which follows, is the user's.
    void link_to_new_window_chosen();
    // A secondary window's first page is ready to be seen.
    void ready_to_show();
    // The user pressed a key or a button, or tapped, in the web view;
    // `types_text`: a key that types text into the page.
    void user_input(bool types_text = false);
    // The page asks for the print dialog (window.print()): true lets the web
    // view show it. The user's own print key never asks.
    bool print_requested();
    // The window came to the front.
    void focused();
    // The top document's title changed, as the web view reports it. It is
    // read (for the unread count of the app's own window), never shown: the
    // window keeps its own title.
    void page_title_changed(std::string_view title, Clock::time_point now = Clock::now());
    ResponseVerdict response_received(const Response& response);
    // One message of the command bridge from the top document: one reply text.
    std::string bridge_message(std::string_view text) noexcept;
    bool permission_requested(PermissionKind kind);
    // The user asked to close the window (its close button, the window
    // manager). The backend never closes it by itself.
    void close_requested_by_user();
    // The page lets its window go: it called window.close(), or it agreed to
    // leave when asked (no leave check, or the user confirmed it).
    void page_lets_go();
    // The page's "leave this page?" check is on screen, or a dialog of the
    // page left the screen (the check answered, one way or the other).
    void leave_check_shown();
    void page_dialog_closed();
    // The native window is gone; the app drops this object before it returns.
    void closed();
    // The user pressed a notice's button, or closed the notice.
    void notice_action(NoticeId id, std::size_t action);
    void notice_closed(NoticeId id);
    // No program of the user's could open `target` (an address or a file:
    // URI) that this window handed on.
    void open_failed(const std::string& target);
    // The user clicked a notification that this window's page showed (the
    // window's NotificationCentre tells); `token`: the click's activation
    // token, which lets the window take the focus, empty for none.
    void notification_clicked(std::string_view token);
    // A message of the login script (see LoginScripts), as its handler got
    // it in any window's web view: `token` names the document it came from,
    // and only a window's current document is heard.
    static void login_script_message(std::string_view token, std::string_view report);
    // A report of the login script in the window's current document:
    // believed only as far as the window's own account of the committed
    // document agrees.
    void login_reported(std::string_view json);
    // A call of navigator.registerProtocolHandler() passed on by the
    // isolated world of the document that holds `token` (see HandlerScripts).
    static void handler_script_message(std::string_view token, std::string_view call);
    // Such a call in the window's current document: an offer only when the
    // window's own account of the document, the user's input and the
    // parameters all agree.
    void handler_called(std::string_view json, Clock::time_point now = Clock::now());

    // The engine asks for a user name and password, for a load of this
    // window's page (the backend holds its request meanwhile): true when the
    // window takes it on and answers later through finish_sign_in_impl();
    // false, and the backend refuses it at once.
    bool sign_in_requested(const SignInChallenge& challenge);
    // The user's answer to the sign-in dialog; none: cancelled.
    void sign_in_answered(std::optional<SignInAnswer> answer);
    // The engine took its request back; the backend closed the dialog.
    void sign_in_withdrawn();
    // The engine asks for a client certificate for a TLS handshake of a load
    // of this window's page, to the server of `origin` (the backend holds
    // its request): true when the window takes it on and answers later
    // through finish_certificate_impl(); false, and the backend answers with
    // none at once. Withdrawn as sign_in_withdrawn().
    bool certificate_requested(const std::string& origin, const std::string& host);
    // The user's choice in the chooser; none: cancelled.
    void certificate_chosen(std::optional<std::string> id);
    // The engine asks for the PIN of the card that holds the chosen
    // certificate's key: true when the window takes it on (answered through
    // finish_pin_impl()).
    bool pin_requested(const PinChallenge& challenge);
    // The user's answer to the PIN dialog; none: cancelled.
    void pin_answered(std::optional<std::string> pin);

    // Another program drags what `uri_list` (text/uri-list) names over the
    // web view. True: the window takes the drag from the engine (which
    // would hand the page no file), and the backend reports the drag's
    // moves, its leaving and its drop through the three calls below until
    // it ends; false: the engine goes on with it. Taken only over a top
    // document of an origin that gets dropped files (App::takes_file_drops),
    // and only for the files it names (see droppable_files()).
    bool file_drag_entered(std::string_view uri_list);
    // The taken drag is at (x, y) of the web view, in its logical pixels;
    // `accepted` hears whether the page would take the files there, never
    // once the window is gone.
    void file_drag_moved(int x, int y, std::function<void(bool)> accepted);
    // The taken drag left the web view, or the user gave it up.
    void file_drag_left();
    // The user dropped the taken drag at (x, y); `done` hears whether the
    // page took the files.
    void files_dropped(int x, int y, std::function<void(bool)> done);

    // ---- Called by the app -----------------------------------------------
    // The keyring's answer for the sign-in request `ticket`: it goes out as
    // it is, or the dialog shows when the keyring keeps none.
    void sign_in_found(unsigned ticket, std::optional<SavedLogin> kept);
    // Counts the window's committed top documents: an answer that comes
    // later is for the document it was asked for only.
    unsigned document_serial() const { return document_serial_; }
    // The saved login for the login form of the committed document, which
    // lies on `origin`: filled in once the user has come to the page (see
    // LoginFill); never sent.
    void fill_login(const SavedLogin& login, const std::string& origin);
    // The login script's answer to a fill of the document of
    // `serial`: `done` when nothing is left to fill in there.
    void login_fill_answered(unsigned serial, bool done);
    // Shows the offer to remember a login: a newer offer takes the place of
    // one still in view, so that a window never holds more than one.
    void offer_login(Notice offer);
    // A load that will never become a page (no content, a file to save, a
    // port the engine refuses without a word): the window shows its error
    // page instead of waiting, once the engine's current call has ended.
    void fail_later(LoadFailure failure);
    // Gives the page its leave check; the window reports to the app when the
    // page lets go, or when it does not answer in time (a page caught in its
    // script cannot keep the user).
    void ask_to_leave();
    // The page was asked and has neither let go nor shown its check's answer yet.
    bool leave_pending() const { return leave_ == Leave::Asked || leave_ == Leave::Checking; }

    // How long a load may wait for the web process to begin it.
    static constexpr std::chrono::milliseconds kStartDeadline{2000};
    // A second crash within this time is not met with the same page again.
    static constexpr std::chrono::seconds kCrashWindow{10};
    // How long a page asked to leave may take to let go or show its check.
    static constexpr std::chrono::milliseconds kLeaveDeadline{3000};
    // Notices in view at once: more would push the page down unreadably.
    static constexpr std::size_t kMaxNotices = 3;

private:
    // Hands `url` on to the user's default application: once per input of the
    // user, so that a page cannot start a program over and over from one click.
    void open_externally(const std::string& url, bool user_gesture);
    // A load or reload asked of the web view, watched until it begins.
    void watch_start(std::optional<std::string> url);

    // Whether the window has shown a document of its own (not the blank one
    // a new window starts with).
    bool shown_page() const;
    // Whether the committed document is the window's own error page.
    bool shows_error_page() const;
    // The page let go or ran out of time: the app's quit goes on, or the
    // window the user closed goes.
    void leave_granted();
    // Carries out a step of the first page's hold.
    void paint(FirstPaint::Step step);
    void document_counts_unread(bool counts);
    // A new top document: on the origin whose logins are kept, or not.
    void document_on_login_origin(bool on_origin);
    // The login script for the origin whose logins are kept now, and the
    // handler scripts for the origin whose pages may offer to handle links,
    // before a document comes that should have them.
    void keep_page_scripts();
    // Hands the scripts of the document just committed its token.
    void give_document_token();
    // Has the login script fill the saved login into the committed
    // document's login form, when that document's origin is the fill's by
    // the script's own check as well, and the form is in view.
    void fill_in(const LoginFill::Fill& fill);
    // A new top document was committed; the login script's token aside.
    void commit_document(std::string_view url);
    // Whether the window tries `failure`'s address again by itself: a
    // failure the server or the network may get over, for the saved server.
    bool retries(const LoadFailure& failure);
    // One second of the error page's countdown.
    void retry_tick();
    // The network came back or the machine woke.
    void retry_prompted();
    // The failed address again, by the window's own decision.
    void retry_now();
    // Writes the countdown (or the attempt under way) into the error page.
    void show_retry_status(std::optional<int> seconds);

    friend class App;  // marks the windows it opens for pages as secondary

    enum class Leave {
        Idle,
        Asked,     // the page runs its check; the deadline runs
        Checking,  // the check is on screen: the user decides, however long
        Answered,  // the check left the screen; unless the page lets go now, the user stayed
    };

    App& app_;
    std::string label_;
    const WindowId id_;
    std::string committed_url_;
    bool committed_builtin_ = false;
    std::string committed_origin_ = "null";  // serialised, for permission requests
    bool counts_unread_ = false;  // the committed top document's title carries the app's unread count
    bool title_seen_ = false;     // that document has had a title of its own
    bool wants_attention_ = false;
    std::optional<LoadFailure> failure_;
    bool error_page_pending_ = false;
    RetrySchedule retry_;
    std::unique_ptr<Timer> retry_tick_;  // the countdown's next second, while the error page waits
    // One of the app's own addresses that the app asked this window to load:
    // the only way onto the built-in origin, which no page may navigate to.
    std::optional<std::string> builtin_load_;
    bool ending_process_ = false;    // this window ends its web process, to take a load over
    bool load_check_shown_ = false;  // the page's leave check for a load is on screen
    std::string started_url_;        // the address of the load under way
    std::optional<Clock::time_point> last_crash_;
    std::unique_ptr<Timer> start_watch_;
    bool leaving_ = false;  // a load or reload the user asked for has not committed yet
    std::optional<unsigned> chosen_serial_;  // the input whose context menu opens a link in a new window
    bool secondary_ = false;
    bool closing_ = false;  // the user asked to close this window alone
    Leave leave_ = Leave::Idle;
    std::unique_ptr<Timer> leave_deadline_;
    // The files of the drag taken from another program, and the document it
    // was taken over: another document never gets them.
    std::vector<std::filesystem::path> drag_files_;
    unsigned drag_serial_ = 0;
    std::unique_ptr<Timer> deferred_;  // work that must wait for the engine's current call to end
    struct ShownNotice {
        NoticeId id;
        Notice notice;
    };
    // Shows waiting notices while there is room.
    void show_waiting_notices();

    std::vector<ShownNotice> notices_;  // oldest first
    std::vector<ShownNotice> waiting_notices_;  // for a place in view, oldest first
    NoticeId last_notice_ = 0;
    FirstPaint first_paint_;
    bool held_background_ = false;  // the web view still has the held page's background
    std::unique_ptr<Timer> paint_timer_;
    DownloadBudget download_budget_;
    unsigned document_serial_ = 0;
    bool on_login_origin_ = false;  // the committed top document lies on the origin whose logins are kept
    LoginFill login_fill_;
    LoginWatch login_watch_;
    std::optional<NoticeId> login_offer_;
    std::vector<std::filesystem::path> offered_files_;  // for the page's next file chooser  // the offer to remember a login, while it may be in view
    LoginScripts login_scripts_{*this};
    HandlerScripts handler_scripts_;
    RegistrationInput registration_input_;
    SignInTries sign_in_;
    unsigned sign_in_ticket_ = 0;  // counts the sign-in requests the window took on
    // Shows the sign-in dialog for the request the window holds.
    void ask_sign_in(bool wrong, const std::string& username);
    // The origin of the certificate or PIN request the window holds.
    std::optional<std::string> certificate_origin_;
};

}  // namespace shell
