// The contract between the shell and a platform backend, whole: what a
// backend implements (its engine, its windows, downloads, the keyring,
// timers) and what it reports to the shell. The shell decides everything a
// user could notice; a backend translates between this contract and its
// toolkit, and decides nothing.
//
// A backend implements:
//   Engine          the event loop, windows, the application menu, the
//                   launcher, spelling and the keyring;
//   WindowBackend   through a class derived from Window: the *_impl members;
//   DownloadControl one running download;
//   LoginStore      the desktop's keyring, where there is one;
//   NotificationPoster  a window's page notifications on the desktop;
//   Timer           one pending call of the event loop.
// It reports application-wide events to Host, and each window's events to
// its Window (the calls under "Events" in window.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/builtin_origin.h"
#include "shell/client_certs.h"
#include "shell/downloads.h"
#include "shell/find_in_page.h"
#include "shell/first_paint.h"
#include "shell/memory_policy.h"
#include "shell/launcher.h"
#include "shell/logins.h"
#include "shell/manifest.h"
#include "shell/menu.h"
#include "shell/notice.h"
#include "shell/notifications.h"
#include "shell/page_dialogs.h"
#include "shell/page_script.h"
#include "shell/result.h"
#include "shell/sign_in.h"

namespace shell {

class App;
class Window;

// ---- Values that cross the contract ------------------------------------

struct Size {
    int width = 0;
    int height = 0;
};

// A request to bring the app forward: a later launch's, or a click on one
// of its notifications. `token` is the desktop's proof that the user asked
// (it lets the window take the focus); opaque to the shell, empty for none.
struct Activation {
    std::string token;
    bool operator==(const Activation&) const = default;
};

// What the backend needs before its event loop runs.
struct BackendSetup {
    std::string identifier;    // reverse-DNS: names the desktop entry and the keyring's schema
    std::string app_id;        // the window class on the desktop (the package name)
    std::string product_name;  // the name the desktop shows for it
    // Where the web views keep their data and caches, or why there is no such place.
    Result<std::filesystem::path> data_dir = fail("no data directory");
    Result<std::filesystem::path> cache_dir = fail("no cache directory");
    // The languages whose spelling is checked, once it is.
    std::vector<std::string> spelling_languages;
    // The origins (serialised) whose servers the engine answers with the
    // desktop's Kerberos ticket (HTTP Negotiate, RFC 4559) without asking,
    // plain http ones included; empty: the engine's own rule, https only.
    // In force for the whole run: the engine reads it as its network starts.
    std::vector<std::string> negotiate_origins;
    // What the engine may keep of the pages for speed, and when it ends a
    // page's process for its memory; set before any page.
    MemoryPolicy memory;
    // The app answers the desktop's activation on the session bus under
    // `identifier` (org.freedesktop.Application: Activate, Open,
    // ActivateAction), reported as Host::activate, open_uris and
    // activate_action. The name is taken before the loop runs; a call the
    // bus holds for the app while it starts comes once the name is ours.
    bool desktop_activatable = false;
};

// Whether the desktop prefers light or dark (the appearance portal's
// values: 0, 1, 2).
enum class ColorScheme { NoPreference, Dark, Light };

// The shell's half of a new window, which the backend hands on, unopened, to
// Window's constructor.
class WindowSeed {
public:
    WindowSeed(App& app, std::string label) : app_(app), label_(std::move(label)) {}

private:
    friend class Window;
    App& app_;
    std::string label_;
};

// A new window as the shell wants it.
struct WindowSetup {
    WindowSeed seed;
    const WindowConfig& config;
    // The command bridge in the top documents of the built-in origin.
    bool bridge = false;
    // The application menu (Engine::set_menu) belongs to this window.
    bool shows_menu = false;
    const FindWording& find_wording;
    const Icon& icon;
    // What the window's dialogs for its page say.
    const PageDialogWording& dialog_wording;
};

// What a backend's windows can do beyond the contract's minimum; the shell
// does without what they cannot.
struct WindowAbilities {
    // Runs the page's leave check ("leave this page?") before the window
    // closes; without it, a page asked to leave lets go at once.
    bool leave_check = true;
    // Ends a page's web process that is caught in its script; without it, a
    // load waits for the page.
    bool end_web_process = true;
};

// ---- What the backend implements ----------------------------------------

// Destroying the handle cancels the call if it has not come yet.
class Timer {
public:
    virtual ~Timer() = default;
};

// The backend's side of one download: what the shell decided is carried out
// through it.
class DownloadControl {
public:
    virtual ~DownloadControl() = default;
    virtual void set_destination(const std::filesystem::path& file) = 0;
    // Stops it; asked again, nothing more happens.
    virtual void cancel() = 0;
    // The address it was asked for, to ask for it again later.
    virtual std::string address() const = 0;
};

// Identifies a download while it runs.
using DownloadId = unsigned;

// The desktop's keyring. Answers come later, from the event loop; a store
// that is gone answers nothing.
class LoginStore {
public:
    virtual ~LoginStore() = default;
    // The logins kept for `origin`, the most recently changed first; nothing
    // when no keyring answers or it stays locked.
    virtual void find(const std::string& origin, std::function<void(std::optional<std::vector<SavedLogin>>)> done) = 0;
    // Keeps `login` for `origin`, in place of what was kept for its user
    // name; `label` names it in the keyring's own window.
    virtual void save(const std::string& origin, const SavedLogin& login, const std::string& label,
                      std::function<void(bool)> done) = 0;
    // The answer kept for HTTP sign-in at `place` (see sign_in_place()) and
    // `realm`, apart from the logins above; nothing when none is kept or no
    // keyring answers. A store without a place for them keeps none.
    virtual void find_sign_in(const std::string& /*place*/, const std::string& /*realm*/,
                              std::function<void(std::optional<SavedLogin>)> done) {
        done(std::nullopt);
    }
    // Keeps `login` as the one answer for `place` and `realm`, in place of
    // whatever was kept for them, whatever its user name.
    virtual void save_sign_in(const std::string& /*place*/, const std::string& /*realm*/,
                              const SavedLogin& /*login*/, const std::string& /*label*/,
                              std::function<void(bool)> done) {
        done(false);
    }
};

// One native window holding one web view. A backend derives its window
// from Window (window.h), which derives from this, and implements these.
class WindowBackend {
public:
    virtual ~WindowBackend() = default;

protected:
    virtual WindowAbilities abilities_impl() const { return {}; }
    virtual void load_impl(const std::string& url) = 0;
    virtual void reload_impl() = 0;
    virtual void show_impl(bool focus) = 0;
    // Paints `background` in the web view's place, and not the page, until
    // reveal_impl(); the page goes on running meanwhile.
    virtual void hold_painting_impl(Rgb background) = 0;
    // Shows the page, and gives it the keyboard focus if the window has it.
    virtual void reveal_impl() = 0;
    // The web view shows the engine's own background again, not the held
    // page's, behind the documents that follow.
    virtual void clear_background_impl() = 0;
    virtual std::string title_impl() const = 0;
    virtual Size inner_size_impl() const = 0;
    virtual void set_title_impl(std::string_view title) = 0;
    virtual bool has_focus_impl() const = 0;
    // Whether the window is on screen: shown, and not minimised.
    virtual bool on_screen_impl() const { return true; }
    // Asks for the user's attention (the task bar flashes the window), or
    // stops asking.
    virtual void request_attention_impl(bool wanted) = 0;
    virtual void set_size_impl(Size size) = 0;
    virtual void hide_impl() = 0;
    virtual void close_impl() = 0;
    // Hands an address to the user's default application for it (browser,
    // mail program, or the program for a file: URI's type), on behalf of
    // this window; reports open_failed() when no program takes it.
    virtual void open_externally_impl(const std::string& url) = 0;
    // Shows `html` as the document of `url` in place of what failed to load.
    virtual void show_error_page_impl(const std::string& html, const std::string& url) = 0;
    // Ends the page's web process; the web view gets a new one at the next
    // load. Asked only of a backend whose abilities say it can.
    virtual void terminate_web_process_impl() {}
    // Closes the dialogs the page has open, as if the user dismissed them.
    virtual void close_script_dialogs_impl() = 0;
    // Runs the page's leave check ("beforeunload"); the backend reports
    // page_lets_go() if the page lets go. Asked only of a backend whose
    // abilities say it can.
    virtual void try_close_impl() {}
    // The native window goes at once; the backend reports closed().
    virtual void destroy_impl() = 0;
    // Brings the window to the front with the keyboard focus, for the
    // request `activation` (none: the app's own wish).
    virtual void present_impl(const Activation& activation) = 0;
    // Shows a notice above the page, the newest first; reports the user's
    // clicks as notice_action() and notice_closed().
    virtual void show_notice_impl(NoticeId id, const Notice& notice) = 0;
    virtual void dismiss_notice_impl(NoticeId id) = 0;
    // Shows `notice` in place of the one shown as `id`.
    virtual void update_notice_impl(NoticeId id, const Notice& notice) = 0;
    // A modal question over the window with its two answers; reports the
    // answer once, false when the user dismissed it.
    virtual void ask_impl(const Question& question, std::function<void(bool)> answered) = 0;
    // Asks the user's file manager to show `file`, or opens its folder;
    // reports open_failed() when nothing can.
    virtual void show_in_folder_impl(const std::filesystem::path& file) = 0;
    // Starts a download of `url` in the window's session; the engine reports
    // it as any other (Host::download_started and on).
    virtual void download_impl(const std::string& url) = 0;
    // Puts `script` into the documents it names from now on (see PageScript).
    virtual void add_page_script_impl(const PageScript& script) = 0;
    // Takes the script of `world` out: documents that come later go without it.
    virtual void remove_page_script_impl(const std::string& world) = 0;
    // Calls the function in the committed top document. `answered`, when
    // given, hears whether the function gave true (false for anything else,
    // or when the call failed: the document went, the function is not
    // there), never once the window is gone; an answer that never comes
    // leaves the caller waiting.
    virtual void call_page_function_impl(const PageCall& call, std::function<void(bool)> answered) = 0;
    // Shows the sign-in dialog, modal to the window, for the request the
    // backend holds (see Window::sign_in_requested); reports the user's
    // answer once as sign_in_answered(), or nothing when the engine took
    // the request back first (then it closes the dialog and reports
    // sign_in_withdrawn()).
    virtual void show_sign_in_impl(const SignInForm& form) = 0;
    // Answers the request the backend holds with `login` (for this run of
    // the app only: the engine keeps nothing on disk), or refuses it with
    // none: the load goes on without a password, to the server's own page
    // for that (its 401). The backend lets go of the request. Never asked
    // while the dialog is open.
    virtual void finish_sign_in_impl(const std::optional<SavedLogin>& login) = 0;
    // The client certificates the user could present now: those on the
    // smart cards and tokens in reach, and those of files read in this run.
    virtual std::vector<ClientCertificate> client_certificates_impl() = 0;
    // Shows the certificate chooser, modal to the window, for the request the
    // backend holds (see Window::certificate_requested); reports the user's
    // choice once as certificate_chosen(), or nothing when the engine took
    // the request back (as with the sign-in dialog). A file the user reads
    // through it becomes one of client_certificates_impl() and is the choice.
    virtual void show_certificate_chooser_impl(const CertificateForm& form) = 0;
    // Answers the request the backend holds with the certificate `id`, for
    // this handshake only (the shell remembers the choice), or with none:
    // the handshake goes on without one.
    virtual void finish_certificate_impl(const std::optional<std::string>& id) = 0;
    // Shows the card's PIN dialog for the request the backend holds (see
    // Window::pin_requested); reports pin_answered() once.
    virtual void show_pin_impl(const PinForm& form) = 0;
    // Answers the request the backend holds with `pin`, which nothing keeps,
    // or with none.
    virtual void finish_pin_impl(const std::optional<std::string>& pin) = 0;
};

// What the backend does for a window's NotificationCentre (notifications.h):
// it talks to the desktop's notification service and to the page.
class NotificationPoster {
public:
    virtual ~NotificationPoster() = default;
    // Asks the service whether it reads a notice's body as markup; the
    // backend reports capabilities().
    virtual void ask_capabilities(NotificationCentre::Key key) = 0;
    // Asks the service to show `notice` for the page's notification
    // `key`, in place of its notice `replaces` (0: as a new one); the
    // backend reports delivered().
    virtual void post(NotificationCentre::Key key, const DesktopNotice& notice,
                      NotificationCentre::DesktopId replaces) = 0;
    // Takes the notice off the desktop; nothing comes of the answer.
    virtual void close_on_service(NotificationCentre::DesktopId id) = 0;
    // The page hears that its notification closed; the backend reports
    // nothing more of it.
    virtual void close_on_page(NotificationCentre::Key key) = 0;
    // The page hears that the user clicked its notification.
    virtual void click_on_page(NotificationCentre::Key key) = 0;
};


// What the backend reports that concerns the whole application.
class Host {
public:
    // What the engine needs to start.
    virtual BackendSetup backend_setup() const = 0;
    // The event loop runs.
    virtual void ready() = 0;
    // The user chose an item of the application menu.
    virtual void menu_event(const MenuEvent& event) = 0;
    // The system's word on the network, at start and on every change of route.
    virtual void network_changed(bool available) = 0;
    // The machine woke from sleep.
    virtual void resumed() = 0;
    // The desktop's light or dark preference, at start where the desktop
    // says one, and on every change.
    virtual void color_scheme_changed(ColorScheme scheme) = 0;
    // The desktop asked for the app (a later launch on the profile, or the
    // desktop's activation): its window comes forward, with the request's
    // activation token.
    virtual void activate(const Activation& activation) = 0;
    // The desktop handed the app these URIs to open.
    virtual void open_uris(const std::vector<std::string>& uris, const Activation& activation) = 0;
    // The user chose one of the desktop entry's actions, by its name.
    virtual void activate_action(std::string_view action, const Activation& activation) = 0;
    // A request of the built-in scheme, from the web view of `requester` when known.
    virtual BuiltinResponse serve(std::string_view url, const Window* requester) const = 0;

    // Downloads. A page of `where` (none when no window's) started one; the
    // backend carries out the shell's verdicts through `control`.
    virtual DownloadId download_started(Window* where, std::unique_ptr<DownloadControl> control) = 0;
    // The server answered: the download needs its file. The backend writes
    // to the file's name followed by `partial_suffix` until the end.
    virtual void download_response(DownloadId id, std::string_view suggested, std::string_view partial_suffix,
                                   std::optional<std::uint64_t> total) = 0;
    // So many bytes have arrived.
    virtual void download_progress(DownloadId id, std::uint64_t received) = 0;
    // The engine calls the download finished; `announced` is the length the
    // server promised for the file as saved, when it did.
    virtual void download_finished(DownloadId id, std::optional<std::uintmax_t> announced) = 0;
    // The download broke off; `suggested` is the server's name for the file.
    virtual void download_failed(DownloadId id, DownloadFailed::Reason reason, std::string_view suggested) = 0;

protected:
    ~Host() = default;
};

// The toolkit's event loop and its windows.
class Engine {
public:
    virtual ~Engine() = default;

    // Starts the toolkit and runs its event loop until quit(). Once the loop
    // runs it calls host.ready(). Gives the status given to quit(), or why the
    // toolkit could not start.
    //
    // The loop must dispatch GLib's default main context on this thread, the
    // one run() is called on: the shell serves later launches of the app
    // from there, through a socket it starts listening on before run() is
    // called. A backend whose toolkit has a loop of its own iterates that
    // context from it.
    virtual Result<int> run(Host& host) = 0;

    // A new native window with its web view, set up as `setup` says, not yet
    // shown and showing nothing. With an opener, the web view is related to
    // the opener's (one session; the page that asked for it fills it and can
    // reach it), and `center` centres the window on the opener's.
    virtual Result<std::unique_ptr<Window>> create_window(const WindowSetup& setup, Window* opener = nullptr) = 0;

    // Ends the event loop; run() then returns `status`.
    virtual void quit(int status) = 0;

    // Calls `fire` once from the event loop after `delay`, unless the handle
    // is gone by then.
    virtual std::unique_ptr<Timer> start_timer(std::chrono::milliseconds delay, std::function<void()> fire) = 0;

    // The application menu, for every window whose setup shows it, those
    // made later included.
    virtual void set_menu(const Menu& menu) = 0;

    // How long after the user's last input the backend has something to save
    // by knowing the user idle (a blinking caret keeps repainting the page);
    // none when it has nothing.
    virtual std::optional<std::chrono::milliseconds> idle_after() = 0;
    // The user has been away that long (true), or is back (false).
    virtual void set_user_idle(bool idle) = 0;

    // The user's languages, most preferred first, as locale names
    // ("ru_RU.UTF-8", "ru_RU", "ru", "C").
    virtual std::vector<std::string> user_languages() = 0;
    // The languages with a spelling dictionary ("ru_RU"), sorted.
    virtual std::vector<std::string> spelling_dictionaries() = 0;
    // Checks the spelling of what the user types in editable fields, in
    // these languages.
    virtual void start_spell_checking(const std::vector<std::string>& languages) = 0;

    // Tells the desktop's docks and task bars what the app's launcher shows;
    // nothing when there is nobody to tell.
    virtual void show_launcher(const LauncherState& state) = 0;

    // Windows, their menus and the pages' prefers-color-scheme follow
    // `scheme`; with no preference, the toolkit's own setting.
    virtual void set_color_scheme(ColorScheme scheme) { (void)scheme; }

    // The desktop's keyring, for the logins the user lets the app remember;
    // none on a platform without one.
    virtual LoginStore* login_store() { return nullptr; }

    // Makes the app (its installed desktop entry, named by the identifier)
    // the user's program for links of `scheme` ("mailto"); why not, when
    // the desktop cannot be told.
    virtual Result<void> become_default_handler(const std::string& scheme) {
        (void)scheme;
        return fail("no desktop to tell");
    }
};

// The backend of this platform.
std::unique_ptr<Engine> make_platform_engine();

}  // namespace shell
