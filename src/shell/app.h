// The running application as handlers see it, and the builder that makes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/builtin_origin.h"
#include "shell/client_certs.h"
#include "shell/command.h"
#include "shell/download_manager.h"
#include "shell/downloads.h"
#include "shell/backend.h"
#include "shell/find_in_page.h"
#include "shell/input_gate.h"
#include "shell/launcher.h"
#include "shell/launcher_badge.h"
#include "shell/login_keeper.h"
#include "shell/manifest.h"
#include "shell/menu.h"
#include "shell/notice.h"
#include "shell/page_dialogs.h"
#include "shell/page_requests.h"
#include "shell/path_resolver.h"
#include "shell/protocol_handlers.h"
#include "shell/result.h"
#include "shell/router.h"
#include "shell/sign_in.h"
#include "shell/single_instance.h"
#include "shell/state_registry.h"
#include "shell/window.h"

namespace shell {

enum class RunEvent { Ready, ExitRequested, Exit };

using SetupHook = std::function<Result<void>(App&)>;
using RunEventCallback = std::function<void(App&, RunEvent)>;
// Grants (true) or refuses a page's permission request.
using PermissionHandler = std::function<bool(App&, const PermissionRequest&)>;
// The page a window shows in place of a top document that failed to load.
using ErrorPageHandler = std::function<std::optional<std::string>(App&, const LoadFailure&)>;
// The error page's status line while it waits to try again: the seconds
// until the next attempt, or none while an attempt runs.
using RetryStatusHandler = std::function<std::string(std::optional<int> seconds)>;
// Where a window goes when its page cannot come back.
using FallbackPageHandler = std::function<std::string(App&, const Window&)>;
// Whether a page's new window for a document of this (serialised) origin
// opens as a secondary window of the app rather than outside it.
using InsideOriginHandler = std::function<bool(App&, std::string_view origin)>;
// The notice that tells the user of something that happened; none keeps it unsaid.
using NoticeHandler = std::function<std::optional<Notice>(App&, const NoticeReason&)>;
// What a call of the app's own page (at `page_url`, query included), answered
// with `reply`, tells of the page's decision; nothing when it tells nothing.
using PageDecisionHandler = std::function<std::optional<PageDecision>(
    App&, std::string_view page_url, const Invocation& call, const CommandReply& reply)>;

// The windows the app opens at start hold their page unpainted until the
// page has decided where it goes, and show the page's own background
// meanwhile.
struct FirstPaintHooks {
    Rgb background;
    PageDecisionHandler decision;
};

// Whether the title of a top document of this (serialised) origin in the
// app's own window carries the unread count, as "(3) Inbox".
using UnreadOriginHandler = std::function<bool(App&, std::string_view origin)>;
// Whether top documents of this (serialised) origin get the files the user
// drops on them from other programs.
using FileDropOriginHandler = std::function<bool(App&, std::string_view origin)>;
// The question that lets the user quit while downloads run, or none to quit
// without asking.
using QuitQuestionHandler = std::function<std::optional<Question>(App&, const QuitWhileDownloading&)>;

// The serialised origin whose logins the app offers to keep in the desktop's
// keyring and fills in; empty for none.
using LoginOriginHandler = std::function<std::string(App&)>;

// What becomes of a page's offer to handle links of a scheme, once the
// shell has found it one the program takes (see HandlerHooks).
using HandlerOfferHandler = std::function<void(App&, Window&, const HandlerRegistration&)>;

// Pages that may offer to handle links of a scheme for the user (HTML's
// navigator.registerProtocolHandler()): the top documents of `origin`
// (asked afresh each time; empty for none) get the call, and an offer for
// one of `schemes`, made after an input of the user, goes to `offer`.
struct HandlerHooks {
    LoginOriginHandler origin;
    std::vector<std::string> schemes;
    HandlerOfferHandler offer;
};

// The origins whose servers may sign the user in with the desktop's
// Kerberos ticket without asking (see BackendSetup::negotiate_origins).
using NegotiateOriginsHandler = std::function<std::vector<std::string>(const App&)>;
// The words of the sign-in dialog (sign_in.h).
using SignInWordingHandler = std::function<SignInForm(App&, const SignInAsk&)>;
// The words of the certificate chooser and the PIN dialog (client_certs.h).
using CertificateWordingHandler = std::function<CertificateForm(App&, const CertificateAsk&)>;
using PinWordingHandler = std::function<PinForm(App&, const PinChallenge&)>;
// The certificate a company names to present without asking.
using CertificatePreselectionHandler = std::function<CertificatePreselection(const App&)>;

// The server's template for new messages (HTML's protocol handler template
// for mailto:, holding "%s"), or none while it has told none.
using MailTemplateHandler = std::function<std::optional<std::string>(App&)>;

// What the program adds to the shell.
struct Hooks {
    CommandHandler invoke;
    SetupHook setup;
    std::vector<MenuEventHandler> menu_events;
    RunEventCallback run_events;
    PermissionHandler permission;
    ErrorPageHandler error_page;
    RetryStatusHandler retry_status;
    FallbackPageHandler fallback_page;
    InsideOriginHandler inside_origin;
    NoticeHandler notice;
    std::optional<FirstPaintHooks> first_paint;
    UnreadOriginHandler unread_origin;
    FileDropOriginHandler file_drop_origin;
    // The languages the users write in, for a locale that names none with a
    // dictionary (the "C" locale of a fresh system); none: no spell checking.
    std::optional<std::vector<std::string>> spelling;
    FindWording find_wording = plain_find_wording();
    PageDialogWording dialog_wording = plain_page_dialog_wording();
    QuitQuestionHandler quit_question;
    LoginOriginHandler login_origin;
    std::optional<HandlerHooks> handlers;
    NegotiateOriginsHandler negotiate_origins;
    SignInWordingHandler sign_in_wording;
    CertificateWordingHandler certificate_wording;
    PinWordingHandler pin_wording;
    CertificatePreselectionHandler certificate_preselection;
    // One running app per profile: a later launch hands over to it and ends.
    bool single_instance = false;
    // The desktop's activation on the session bus (BackendSetup::desktop_activatable).
    bool desktop_activatable = false;
    MailTemplateHandler mail_template;
};

// Keeps the windows and the quitting, and wires the parts together: the
// input gate, the downloads, the logins and the launcher's badge each stand
// on their own, and reach the windows through the app's Router only.
class App final : public Host, public Router {
public:
    App(const Manifest& manifest, StateRegistry state, Hooks hooks, std::unique_ptr<Engine> engine, BaseDirs dirs);
    ~App();

    const Manifest& manifest() const { return manifest_; }
    const PathResolver& path() const { return paths_; }

    template <class T>
    T* try_state() const { return state_.try_get<T>(); }

    Window* get_window(std::string_view label) const;
    // Replaces the application menu in every window that shows it.
    Result<void> set_menu(Menu menu);
    // Ends the event loop; the process ends with `status`.
    void exit(int status);
    // Ends the application as the user asks for it: each window's page gets
    // its leave check first, one window at a time, the windows pages opened
    // before the app's own. The app ends with `status` when every page has
    // let go, or did not answer in time. A second request while a page has
    // not answered ends it at once; after a user chose to stay, a request
    // starts over. While downloads run, the user is asked first whether to
    // stop them; they stop only as the app ends.
    void quit(int status);

    // Runs the event loop; gives the exit status or the toolkit's error.
    Result<int> run();

    // ---- The parts ---------------------------------------------------------
    InputGate& input() { return input_; }
    DownloadManager& downloads() { return *downloads_; }
    LoginKeeper& logins() { return logins_; }
    LauncherBadge& badge() { return badge_; }

    // ---- Called by the backend (Host) -------------------------------------
    BackendSetup backend_setup() const override;
    // The event loop runs: creates the manifest's start-up windows, then calls
    // the setup hook once. A failure ends the application (status 101).
    void ready() override;
    void menu_event(const MenuEvent& event) override;
    // Only the way from no network to some brings failed loads back.
    void network_changed(bool available) override;
    void resumed() override;
    void color_scheme_changed(ColorScheme scheme) override { engine_->set_color_scheme(scheme); }
    // A later launch on this profile, or the desktop, asked for the app: the
    // first of the manifest's windows still open comes forward.
    void activate(const Activation& activation) override;
    // Each mailto: URI opens a new message (see compose); others are ignored.
    void open_uris(const std::vector<std::string>& uris, const Activation& activation) override;
    // kNewMessageAction opens an empty new message; others are ignored.
    void activate_action(std::string_view action, const Activation& activation) override;
    // A secondary window gets nothing of ours.
    BuiltinResponse serve(std::string_view url, const Window* requester = nullptr) const override;
    DownloadId download_started(Window* where, std::unique_ptr<DownloadControl> control) override {
        return downloads_->started(where, std::move(control));
    }
    void download_response(DownloadId id, std::string_view suggested, std::string_view partial_suffix,
                           std::optional<std::uint64_t> total) override {
        downloads_->response(id, suggested, partial_suffix, total);
    }
    void download_progress(DownloadId id, std::uint64_t received) override { downloads_->progress(id, received); }
    void download_finished(DownloadId id, std::optional<std::uintmax_t> announced) override {
        downloads_->finished(id, announced);
    }
    void download_failed(DownloadId id, DownloadFailed::Reason reason, std::string_view suggested) override {
        downloads_->failed(id, reason, suggested);
    }

    // ---- Router --------------------------------------------------------------
    Window* open_window(WindowId id) const override;
    bool is_open(const Window* window) const override;
    Window* window_for(Window* where) const override;
    std::optional<Notice> word(const NoticeReason& reason) override;

    // ---- Called by the windows -------------------------------------------
    // A window is gone: it is dropped, and the application ends with the last
    // of its own windows (the windows pages opened go with it).
    void window_closed(Window& window);
    // Whether closing this window ends the application: the last of its own.
    bool ends_with(const Window& window) const;
    // The program keeps new windows of this origin inside the app.
    bool opens_inside(std::string_view origin);
    // A new secondary window, related to the opener's web view and centred
    // on it, not yet shown; nothing when the toolkit cannot make one.
    Window* open_secondary_window(Window& opener);
    // A window's page let go, or did not answer in time. True when the app's
    // quit took it; otherwise the window acts on it by itself.
    bool leave_granted(Window& window);
    // Decides whether the call may run, then runs it; always gives an answer.
    CommandReply dispatch(const Caller& caller, const Invocation& call);
    // Refused unless the app's hook grants it.
    bool decide_permission(const PermissionRequest& request);
    // The error page for a failed load; nothing leaves the web view's own.
    std::optional<std::string> error_page(const LoadFailure& failure);
    // The error page's status line (see RetryStatusHandler).
    std::string retry_status(std::optional<int> seconds) const {
        return hooks_.retry_status ? hooks_.retry_status(seconds) : std::string();
    }
    // The app's page for a window whose page cannot come back (by default the
    // window's first page).
    std::string fallback_page(const Window& window);
    // The network is back: windows that failed for the lack of it try again.
    void network_available();
    // Whether a window gets the command bridge: only those the app opens
    // itself, never one a page opened, whatever it comes to show.
    bool offers_bridge(bool opened_by_page) const { return manifest_.with_global_api && !opened_by_page; }
    // Brings the window the app opened first forward and loads one of the
    // app's own addresses in it: how a window's error page reaches the
    // connection page, whichever window it stands in.
    void show_builtin_page(const std::string& url);
    // The sign-in dialog's texts (the program's words).
    SignInForm sign_in_form(const SignInAsk& ask) {
        return hooks_.sign_in_wording ? hooks_.sign_in_wording(*this, ask) : plain_sign_in_form(ask);
    }
    // The certificate chooser's and the PIN dialog's texts (the program's words).
    CertificateForm certificate_form(const CertificateAsk& ask) {
        return hooks_.certificate_wording ? hooks_.certificate_wording(*this, ask) : plain_certificate_form(ask);
    }
    PinForm pin_form(const PinChallenge& challenge) {
        return hooks_.pin_wording ? hooks_.pin_wording(*this, challenge) : plain_pin_form(challenge);
    }
    CertificatePreselection certificate_preselection() const {
        return hooks_.certificate_preselection ? hooks_.certificate_preselection(*this) : CertificatePreselection{};
    }
    // The origin whose top documents may offer to handle links; empty for none.
    std::string handler_origin() { return hooks_.handlers ? hooks_.handlers->origin(*this) : std::string(); }
    // The schemes whose links the program lets a page offer to handle.
    const std::vector<std::string>& handler_schemes() const;
    // A page of `window` offered to handle links, and the shell found it may.
    void handler_offered(Window& window, const HandlerRegistration& registration) {
        if (hooks_.handlers && hooks_.handlers->offer) hooks_.handlers->offer(*this, window, registration);
    }
    // Makes the app the desktop's program for links of `scheme`.
    Result<void> become_default_handler(const std::string& scheme) { return engine_->become_default_handler(scheme); }
    // The certificates chosen in this run, by origin.
    CertificateChoices& certificate_choices() { return certificate_choices_; }
    // What a call of the app's own page tells of its decision (the hook's word).
    std::optional<PageDecision> page_decision(std::string_view page_url, const Invocation& call,
                                              const CommandReply& reply);
    std::unique_ptr<Timer> start_timer(std::chrono::milliseconds delay, std::function<void()> fire) {
        return engine_->start_timer(delay, std::move(fire));
    }
    // A new message for `mail_uri` in a pop-out of `opener` at the server's
    // template, when the program knows one (false otherwise: nothing
    // opened). `from_desktop`: the desktop handed the URI over on the user's
    // word, so the files it names are offered for the message; a page's
    // never are.
    bool compose(std::string_view mail_uri, Window& opener, const Activation& activation, bool from_desktop);
    // Whether the titles of documents of this origin carry the unread count.
    bool counts_unread(std::string_view origin);
    // Whether top documents of this origin get the files dropped on them.
    bool takes_file_drops(std::string_view origin) {
        return origin != "null" && hooks_.file_drop_origin && hooks_.file_drop_origin(*this, origin);
    }
    // The unread count that `window`'s page title gives now (none: no
    // count). It goes to the launcher's badge; a rise while none of the
    // app's windows has the focus asks for the user's attention on `window`.
    void unread_count_read(Window& window, std::optional<std::int64_t> count,
                           Window::Clock::time_point now = Window::Clock::now());
    // The user clicked a notification that `sender`'s page showed: that
    // window comes forward, the one the notice was about, with the click's
    // token; the app's first window when it is gone.
    void notification_clicked(Window& sender, const Activation& click);

    // The size a secondary window opens at, in logical pixels.
    static constexpr Size kSecondaryWindowSize{960, 720};

private:
    void run_event(RunEvent event);
    Result<void> create_startup_windows();
    WindowSetup window_setup(const WindowConfig& config, bool secondary);
    // Asks the next window of the quit, or ends the app when none is left.
    void ask_next();
    Result<InstanceClaim> claim_profile();
    // Starts quitting: the pages' leave checks, one window at a time.
    void start_quit(int status);
    // What the desktop asks before the start-up windows are there waits for them.
    void when_started(std::function<void()> request);
    // A new message the desktop asked for: in a pop-out of the app's window,
    // or, without a template, that window forward with a word why not.
    void compose_from_desktop(std::string_view mail_uri, const Activation& activation);

    const Manifest& manifest_;
    StateRegistry state_;
    Hooks hooks_;
    std::unique_ptr<Engine> engine_;
    PathResolver paths_;
    std::vector<std::unique_ptr<Window>> windows_;
    int exit_status_ = 0;
    unsigned secondary_count_ = 0;
    std::optional<bool> network_up_;  // unknown until the system first says
    struct Quit {
        int status = 0;
        std::vector<Window*> waiting;  // the first is being asked
    };
    std::optional<Quit> quit_;
    bool asking_to_quit_ = false;
    std::unique_ptr<InstanceLock> instance_;
    bool started_ = false;
    std::vector<std::function<void()>> waiting_requests_;
    std::optional<std::int64_t> unread_;
    LauncherBadge badge_;
    InputGate input_;
    LoginKeeper logins_;
    CertificateChoices certificate_choices_;
    // Dropped before the windows, as the app ends: a download's control
    // belongs to the toolkit of the windows' web views.
    std::unique_ptr<DownloadManager> downloads_;
};

class AppBuilder {
public:
    // Refused (false) when a value of the same type is already managed.
    template <class T>
    bool manage(std::unique_ptr<T> value) { return state_.manage(std::move(value)); }

    AppBuilder& invoke_handler(CommandHandler handler) {
        hooks_.invoke = std::move(handler);
        return *this;
    }
    AppBuilder& setup(SetupHook hook) {
        hooks_.setup = std::move(hook);
        return *this;
    }
    AppBuilder& on_menu_event(MenuEventHandler handler) {
        hooks_.menu_events.push_back(std::move(handler));
        return *this;
    }
    AppBuilder& on_permission_request(PermissionHandler handler) {
        hooks_.permission = std::move(handler);
        return *this;
    }
    AppBuilder& retry_status(RetryStatusHandler handler) {
        hooks_.retry_status = std::move(handler);
        return *this;
    }
    AppBuilder& error_page(ErrorPageHandler handler) {
        hooks_.error_page = std::move(handler);
        return *this;
    }
    AppBuilder& fallback_page(FallbackPageHandler handler) {
        hooks_.fallback_page = std::move(handler);
        return *this;
    }
    AppBuilder& inside_origin(InsideOriginHandler handler) {
        hooks_.inside_origin = std::move(handler);
        return *this;
    }
    AppBuilder& notices(NoticeHandler handler) {
        hooks_.notice = std::move(handler);
        return *this;
    }
    // The start-up windows show `background` until their page has decided
    // (`decision` tells from its calls when it has).
    AppBuilder& hold_first_paint(Rgb background, PageDecisionHandler decision) {
        hooks_.first_paint = FirstPaintHooks{background, std::move(decision)};
        return *this;
    }
    // The app's own window reads the unread count from the titles of
    // documents of the origins this accepts, for the launcher's badge.
    AppBuilder& unread_count_from(UnreadOriginHandler handler) {
        hooks_.unread_origin = std::move(handler);
        return *this;
    }
    // Top documents of the origins this accepts get the files the user
    // drops on them from other programs; no other page does.
    AppBuilder& file_drops_for(FileDropOriginHandler handler) {
        hooks_.file_drop_origin = std::move(handler);
        return *this;
    }
    // Editable fields of the server's pages are spell-checked, in the
    // user's languages, or in these when the user's have no dictionary.
    AppBuilder& spell_checking(std::vector<std::string> languages) {
        hooks_.spelling = std::move(languages);
        return *this;
    }
    // What the windows' find bars say.
    AppBuilder& find_wording(FindWording wording) {
        hooks_.find_wording = std::move(wording);
        return *this;
    }
    // What the windows' dialogs for their pages say.
    AppBuilder& page_dialog_wording(PageDialogWording wording) {
        hooks_.dialog_wording = std::move(wording);
        return *this;
    }
    AppBuilder& quit_question(QuitQuestionHandler handler) {
        hooks_.quit_question = std::move(handler);
        return *this;
    }
    // Logins to pages of the origin this names are offered to be kept in
    // the desktop's keyring, and filled in from there.
    AppBuilder& keep_logins_for(LoginOriginHandler handler) {
        hooks_.login_origin = std::move(handler);
        return *this;
    }
    // The servers of these origins sign the user in with the desktop's
    // Kerberos ticket, asked once as the engine starts.
    // Pages of the origin this names may offer to handle links of `schemes`;
    // `offer` hears of each offer the shell lets through.
    AppBuilder& take_handler_offers(LoginOriginHandler origin, std::vector<std::string> schemes,
                                    HandlerOfferHandler offer) {
        hooks_.handlers = HandlerHooks{std::move(origin), std::move(schemes), std::move(offer)};
        return *this;
    }
    AppBuilder& negotiate_with(NegotiateOriginsHandler handler) {
        hooks_.negotiate_origins = std::move(handler);
        return *this;
    }
    // What the sign-in dialog says; without it, plain_sign_in_form().
    AppBuilder& sign_in_wording(SignInWordingHandler handler) {
        hooks_.sign_in_wording = std::move(handler);
        return *this;
    }
    // What the certificate chooser and the PIN dialog say; without it,
    // plain_certificate_form() and plain_pin_form().
    AppBuilder& certificate_wording(CertificateWordingHandler chooser, PinWordingHandler pin) {
        hooks_.certificate_wording = std::move(chooser);
        hooks_.pin_wording = std::move(pin);
        return *this;
    }
    // The certificate presented without asking when exactly one fits.
    AppBuilder& preselect_certificate(CertificatePreselectionHandler handler) {
        hooks_.certificate_preselection = std::move(handler);
        return *this;
    }
    // Later launches on the same profile bring this app's window forward and end.
    AppBuilder& single_instance() {
        hooks_.single_instance = true;
        return *this;
    }
    // The desktop reaches the app on the session bus under its identifier:
    // to bring it forward, to open mailto: URIs, to run the entry's actions.
    AppBuilder& desktop_activatable() {
        hooks_.desktop_activatable = true;
        return *this;
    }
    // mailto: URIs, from the desktop or the pages' links, open a new message
    // in the app at the template this gives.
    AppBuilder& compose_with(MailTemplateHandler handler) {
        hooks_.mail_template = std::move(handler);
        return *this;
    }
    // The platform backend, usually make_platform_engine().
    AppBuilder& engine(std::unique_ptr<Engine> engine) {
        engine_ = std::move(engine);
        return *this;
    }
    AppBuilder& base_dirs(BaseDirs dirs) {
        dirs_ = std::move(dirs);
        return *this;
    }

    // Builds the application and runs its event loop to the end.
    Result<int> run(const Manifest& manifest, RunEventCallback callback = {}) &&;

private:
    StateRegistry state_;
    Hooks hooks_;
    std::unique_ptr<Engine> engine_;
    std::optional<BaseDirs> dirs_;
};

}  // namespace shell
