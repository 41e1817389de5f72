#include "shell/window.h"

#include <algorithm>
#include <utility>

#include "shell/app.h"
#include "shell/bridge.h"
#include "shell/builtin_origin.h"
#include "shell/file_drop.h"
#include "shell/desktop_requests.h"
#include "shell/launcher.h"
#include "shell/page_requests.h"
#include "url/url.h"

namespace shell {

namespace {

bool same_address(std::string_view a, std::string_view b) {
    if (a == b) return true;
    auto x = url::parse(a), y = url::parse(b);
    return x && y && x->href() == y->href();
}

WindowId next_window_id() {
    // Windows come and go on the UI thread only.
    static WindowId last = 0;
    return ++last;
}

}  // namespace

Window::Window(const WindowSeed& seed) : app_(seed.app_), label_(seed.label_), id_(next_window_id()) {}

Window::~Window() = default;

void Window::load(const std::string& url) {
    if (has_builtin_scheme(url)) builtin_load_ = url;
    watch_start(url);
    keep_page_scripts();
    load_impl(url);
}

void Window::reload() {
    // An error page stands for the address that failed: that is what comes again.
    if (failure_) return load(failure_->url);
    if (committed_builtin_) builtin_load_ = committed_url_;
    watch_start(std::nullopt);
    reload_impl();
}

void Window::watch_start(std::optional<std::string> url) {
    // A dialog of the page being left would stay on top of the next one.
    leaving_ = true;
    load_check_shown_ = false;
    // An error page not yet committed is not what comes next.
    error_page_pending_ = false;
    close_script_dialogs_impl();
    start_watch_ = app_.start_timer(kStartDeadline, [this, url = std::move(url)] {
        // The web process never began the load: it is caught in the page's
        // script. A new process takes the load over; the old page is lost,
        // which is what the user asked for by leaving it.
        if (abilities_impl().end_web_process) {
            ending_process_ = true;
            terminate_web_process_impl();
        }
        // A web view without its process knows no page to reload.
        const std::string target = url.value_or(committed_url_);
        if (has_builtin_scheme(target)) builtin_load_ = target;
        keep_page_scripts();
        load_impl(target);
    });
}

void Window::load_started(std::string_view target) {
    start_watch_.reset();
    started_url_ = target;
    paint(first_paint_.load_started());
}

void Window::hold_first_paint(Rgb background) {
    const FirstPaint::Step step = first_paint_.start();
    if (step == FirstPaint::Step{}) return;  // held once already: never again
    hold_painting_impl(background);
    held_background_ = true;
    paint(step);
}

void Window::paint(FirstPaint::Step step) {
    if (step.timer) paint_timer_ = app_.start_timer(*step.timer, [this] { paint(first_paint_.timer_fired()); });
    if (!step.reveal) return;
    paint_timer_.reset();
    reveal_impl();
}

void Window::editable_focused() {
    // The app's own pages check no spelling, and neither does its error page.
    if (!committed_builtin_ && !failure_) app_.input().editable_field_focused();
}

void Window::committed(std::string_view url) {
    if (auto keep = sign_in_.committed()) app_.logins().keep_sign_in(*this, *keep);
    commit_document(url);
    give_document_token();
}

void Window::commit_document(std::string_view url) {
    // The held page's background is the app's page's own: a document of
    // another origin (the server's, our error page) starts on the engine's.
    if (held_background_ && !is_builtin_document(url)) {
        held_background_ = false;
        clear_background_impl();
    }
    // A commit can still come from the page being left, after the next load
    // was asked for but before it began: that load stays watched.
    if (!start_watch_) leaving_ = false;
    load_check_shown_ = false;
    close_script_dialogs_impl();
    if (error_page_pending_) {
        // Our error page, standing at the failed address: neither the built-in
        // page nor the server's, so it is granted nothing.
        error_page_pending_ = false;
        committed_builtin_ = false;
        committed_origin_ = "null";
        document_counts_unread(false);
        document_on_login_origin(false);
        paint(first_paint_.failed());
        if (retry_.waiting()) {
            show_retry_status(retry_.seconds_left());
            retry_tick_ = app_.start_timer(std::chrono::seconds(1), [this] { retry_tick(); });
        }
        return;
    }
    // The engine refuses some ports without a word and shows a blank page
    // instead; the connection page would say "connecting" for ever.
    if (!secondary_ && url == "about:blank" && refused_port(started_url_)) {
        fail_later({LoadFailure::Kind::RefusedPort, started_url_});
        return;
    }
    failure_.reset();
    retry_.succeeded();
    retry_tick_.reset();
    committed_url_ = url;
    // A secondary window is never let near one of our documents; were one to
    // stand there all the same, it would still count as remote.
    committed_builtin_ = !secondary_ && is_builtin_document(url);
    committed_origin_ = origin_of(url);
    paint(first_paint_.committed(committed_builtin_));
    // Decided once a document: its title may change a thousand times a second.
    document_counts_unread(!secondary_ && app_.counts_unread(committed_origin_));
    document_on_login_origin(!committed_builtin_ && app_.logins().keeps_logins_of(committed_origin_));
}

void Window::document_on_login_origin(bool on_origin) {
    ++document_serial_;
    registration_input_.committed();
    on_login_origin_ = on_origin;
    login_fill_.committed();
    login_watch_.committed(on_origin);
}

void Window::keep_page_scripts() {
    const LoginScripts::Change change = login_scripts_.keep(app_.logins().origin());
    if (change.remove) remove_page_script_impl(std::string(kLoginWorld));
    if (change.add) add_page_script_impl(*change.add);
    const HandlerScripts::Change handlers = handler_scripts_.keep(app_.handler_origin());
    if (handlers.remove) {
        remove_page_script_impl(std::string(kPageWorld));
        remove_page_script_impl(std::string(kHandlerWorld));
    }
    for (const PageScript& script : handlers.add) add_page_script_impl(script);
}

void Window::give_document_token() {
    const std::string& token = login_scripts_.committed();
    if (token.empty()) return;
    // A document without the login script (another origin) has no such
    // function: the call fails there, and nothing else happens. The handler
    // scripts' world speaks for the same document with the same token.
    call_page_function_impl({std::string(kLoginWorld), "loginToken(token);", {{"token", token}}}, nullptr);
    if (handler_scripts_.installed())
        call_page_function_impl({std::string(kHandlerWorld), "handlerToken(token);", {{"token", token}}}, nullptr);
}

void Window::handler_script_message(std::string_view token, std::string_view call) {
    if (Window* window = LoginScripts::window_of(token)) window->handler_called(call);
}

void Window::handler_called(std::string_view json, Clock::time_point now) {
    // Where the script says it runs is not asked: the window knows which
    // document it committed. Our error page in the server's place offers nothing.
    if (committed_builtin_ || failure_) return;
    const auto call = parse_registration_call(json);
    if (!call) return;
    const auto registration =
        registration_to_offer(*call, committed_origin_, app_.handler_origin(), app_.handler_schemes());
    if (!registration) return;
    // The user's own click or key in this window's document, a moment ago,
    // and not one another window had since.
    if (!app_.input().last_input_in(*this) || !registration_input_.take(now)) return;
    app_.handler_offered(*this, *registration);
}

void Window::login_script_message(std::string_view token, std::string_view report) {
    if (Window* window = LoginScripts::window_of(token)) window->login_reported(report);
}

void Window::login_reported(std::string_view json) {
    // Where the script says it runs is not asked: the window knows which
    // document it committed, and only that one's origin counts.
    if (!on_login_origin_ || failure_) return;
    auto report = parse_login_report(json);
    if (!report) return;
    if (report->kind == LoginReport::Kind::Form) {
        if (report->password_fields != 1 || !login_fill_.form_shown()) return;
        return app_.logins().form_shown(*this);
    }
    if (auto worked = login_watch_.reported(std::move(*report))) app_.logins().worked(*this, std::move(*worked));
}

void Window::fill_login(const SavedLogin& login, const std::string& origin) {
    if (!on_login_origin_ || failure_) return;
    if (auto fill = login_fill_.found(login, origin)) fill_in(*fill);
}

void Window::fill_in(const LoginFill::Fill& fill) {
    // The token names the document this window committed, so that a
    // document that came since gets nothing.
    PageCall call{std::string(kLoginWorld),
                  "return fillLogin(token, username, password, origin);",
                  {{"token", login_scripts_.token()},
                   {"username", fill.login.username},
                   {"password", fill.login.password},
                   {"origin", fill.origin}}};
    call_page_function_impl(call, [this, serial = document_serial_](bool done) { login_fill_answered(serial, done); });
}

void Window::login_fill_answered(unsigned serial, bool done) {
    if (serial == document_serial_) login_fill_.answered(done);
}

void Window::offer_login(Notice offer) {
    if (login_offer_) dismiss_notice(*login_offer_);
    login_offer_ = notify(std::move(offer));
}

void Window::document_counts_unread(bool counts) {
    counts_unread_ = counts;
    title_seen_ = false;
    // A document that carries no count takes the badge away; one that does
    // keeps the last count until its own title says otherwise.
    if (!counts && !secondary_) app_.unread_count_read(*this, std::nullopt);
}

void Window::page_title_changed(std::string_view title, Clock::time_point now) {
    if (!counts_unread_) return;
    // A new document is untitled until it says its title: no news of the mail.
    if (title.empty() && !title_seen_) return;
    title_seen_ = true;
    app_.unread_count_read(*this, title_count(title), now);
}

void Window::request_attention(bool wanted) {
    if (wanted == wants_attention_) return;
    wants_attention_ = wanted;
    request_attention_impl(wanted);
}

bool Window::load_failed(const LoadFailure& failure) {
    // Replaced by the next load, which is the one watched now.
    if (failure.kind == LoadFailure::Kind::Cancelled) return false;
    // The certificate chosen was refused, or none was given: the next try asks again.
    if (failure.kind == LoadFailure::Kind::ClientCertificate) app_.certificate_choices().forget(origin_of(failure.url));
    start_watch_.reset();
    leaving_ = false;
    load_check_shown_ = false;
    // Whatever the window shows instead, its own error page or the engine's, is seen.
    paint(first_paint_.failed());
    failure_ = failure;
    retry_tick_.reset();
    if (retries(failure))
        retry_.failed();
    else
        retry_.succeeded();
    auto html = app_.error_page(failure);
    if (!html) return false;
    error_page_pending_ = true;
    show_error_page_impl(*html, failure.url);
    return true;
}

void Window::web_process_terminated(bool by_request, Clock::time_point now) {
    if (by_request) {
        if (std::exchange(ending_process_, false)) return;
        // Another window ended the process this one shared, to rescue its
        // own load: this page comes back too, and that is no crash of its.
        paint(first_paint_.failed());
        if (failure_) return load(failure_->url);
        if (!shown_page()) {
            if (secondary_) destroy_impl();
            return;
        }
        return load(committed_url_);
    }
    // The page that was to decide is gone; what comes back is seen as it comes.
    paint(first_paint_.failed());
    // Never a blank window: the page comes back once; a page that takes its
    // process down again soon gives way to the app's own page.
    const bool again = last_crash_ && now - *last_crash_ < kCrashWindow;
    last_crash_ = now;
    // The web view forgets its page with its process: the window remembers.
    if (!again) return load(failure_ ? failure_->url : committed_url_);
    // A secondary window has no page of the app to fall back on: it goes.
    if (secondary_) return destroy_impl();
    load(app_.fallback_page(*this));
}

void Window::network_available() {
    // The saved server's error page tries on its own schedule; any other
    // load that failed for the network is tried again at once.
    if (failure_ && retries(*failure_)) {
        if (shows_error_page()) retry_prompted();
        return;
    }
    if (failure_ && is_network_failure(failure_->kind)) reload();
}

void Window::machine_resumed() {
    if (shows_error_page()) retry_prompted();
}

void Window::web_process_exceeded_memory() {
    paint(first_paint_.failed());
    if (auto notice = app_.word(PageOutOfMemory{})) notify(std::move(*notice));
    if (failure_) return load(failure_->url);
    if (!shown_page()) {
        if (secondary_) destroy_impl();
        return;
    }
    load(committed_url_);
}

bool Window::retries(const LoadFailure& failure) {
    return (is_network_failure(failure.kind) || failure.kind == LoadFailure::Kind::ServerError) &&
           app_.opens_inside(origin_of(failure.url));
}

void Window::retry_tick() {
    if (retry_.second_passed(on_screen_impl())) return retry_now();
    show_retry_status(retry_.seconds_left());
    retry_tick_ = app_.start_timer(std::chrono::seconds(1), [this] { retry_tick(); });
}

void Window::retry_prompted() {
    if (retry_.prompted(on_screen_impl())) retry_now();
}

void Window::retry_now() {
    retry_tick_.reset();
    show_retry_status(std::nullopt);
    reload();
}

void Window::show_retry_status(std::optional<int> seconds) {
    // The error page holds no script of its own: the text goes in from a
    // world of ours, once the page's markup is there.
    static constexpr std::string_view kPut = R"(const put = () => {
  const line = document.getElementById('retry-status');
  if (line) line.textContent = text;
};
if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', put); else put();
return true;)";
    call_page_function_impl({"retry-status", std::string(kPut), {{"text", app_.retry_status(seconds)}}}, nullptr);
}

void Window::user_input(bool types_text) {
    retry_.user_input();
    download_budget_.user_input();
    login_watch_.user_input();
    registration_input_.user_input(Clock::now());
    sign_in_.user_input();
    if (on_login_origin_ && !failure_)
        if (auto fill = login_fill_.user_input(types_text)) fill_in(*fill);
    // Back at the page after its check: the user chose to stay.
    if (leave_ == Leave::Answered) leave_ = Leave::Idle;
    app_.input().user_input(*this);
}

bool Window::sign_in_requested(const SignInChallenge& challenge) {
    // A proxy is the user's own network, whichever page's load meets it. A
    // server's password goes to the saved server alone: a frame or a load of
    // any other origin gets no dialog and no password, as browsers keep
    // cross-origin loads from asking.
    const bool allowed = challenge.proxy || app_.logins().keeps_logins_of(challenge.origin);
    const SignInTries::Step step = sign_in_.requested(challenge, allowed);
    switch (step.kind) {
        case SignInTries::Step::Kind::Cancel:
            return false;
        case SignInTries::Step::Kind::Kept:
            app_.logins().find_sign_in(*this, ++sign_in_ticket_, sign_in_place(challenge), challenge.realm);
            return true;
        case SignInTries::Step::Kind::Ask:
            ++sign_in_ticket_;
            ask_sign_in(step.wrong, step.username);
            return true;
    }
    return false;
}

void Window::sign_in_found(unsigned ticket, std::optional<SavedLogin> kept) {
    // The request this answer was for may have gone since.
    if (ticket != sign_in_ticket_ || !sign_in_.busy()) return;
    if (!kept) return ask_sign_in(false, {});
    sign_in_.answered_from_keyring(*kept);
    finish_sign_in_impl(*kept);
}

void Window::ask_sign_in(bool wrong, const std::string& username) {
    const SignInChallenge& challenge = *sign_in_.current();
    SignInAsk ask;
    ask.proxy = challenge.proxy;
    ask.host = challenge.host;
    ask.port = challenge.port;
    ask.realm = challenge.realm;
    ask.unencrypted = !challenge.proxy && !challenge.encrypted;
    ask.wrong = wrong;
    ask.can_remember = app_.logins().can_keep_sign_in(sign_in_place(challenge));
    SignInForm form = app_.sign_in_form(ask);
    form.username = username;
    form.can_remember = ask.can_remember;
    show_sign_in_impl(form);
}

void Window::sign_in_answered(std::optional<SignInAnswer> answer) {
    if (!sign_in_.busy()) return;
    if (!answer) {
        sign_in_.cancelled();
        return finish_sign_in_impl(std::nullopt);
    }
    sign_in_.answered(*answer);
    finish_sign_in_impl(answer->login);
}

void Window::sign_in_withdrawn() {
    sign_in_.withdrawn();
    certificate_origin_.reset();
    ++sign_in_ticket_;  // the keyring's answer, should it still come, is for nothing
}

void Window::link_to_new_window_chosen() { chosen_serial_ = app_.input().input_serial(); }

bool Window::print_requested() { return app_.input().take_print(); }

void Window::focused() {
    // The user came to the window: whatever asked for attention has it.
    request_attention(false);
    app_.input().user_active();
}

bool Window::navigation_requested(std::string_view target, bool user_gesture) {
    const bool app_load = builtin_load_ && same_address(*builtin_load_, target);
    if (app_load) builtin_load_.reset();
    // Our error page's way to the connection page is a link the user clicks
    // in it; the app, not the link, takes the window (or the first one, for a
    // pop-out) there.
    if (!app_load && shows_error_page() && has_builtin_scheme(target) && user_gesture && app_.input().last_input_in(*this)) {
        const std::string url(target);
        app_.show_builtin_page(url);
        return false;
    }
    const NavigationVerdict verdict = decide_navigation({app_load, target, user_gesture, secondary_});
    if (verdict.kind == NavigationVerdict::Kind::OpenExternally) open_externally(verdict.external, user_gesture);
    return verdict.kind == NavigationVerdict::Kind::Allow;
}

Window* Window::new_window_requested(std::string_view target, bool user_gesture) {
    // The web view asks for the menu's new window without a gesture of its own.
    if (chosen_serial_ == app_.input().input_serial()) user_gesture = true;
    const bool inside = app_.opens_inside(new_window_origin(target, committed_origin_));
    const NavigationVerdict verdict = decide_new_window(target, inside);
    if (verdict.kind == NavigationVerdict::Kind::OpenExternally) open_externally(verdict.external, user_gesture);
    if (verdict.kind == NavigationVerdict::Kind::OpenInside && app_.input().take_input(user_gesture))
        return app_.open_secondary_window(*this);
    return nullptr;
}

ResponseVerdict Window::response_received(const Response& response) {
    // The document this answer becomes gets the login script of the origin
    // whose logins are kept now.
    if (response.main_resource) keep_page_scripts();
    const ResponseVerdict verdict = decide_response(response, secondary_);
    if (!response.main_resource || has_builtin_scheme(response.url)) return verdict;
    if (secondary_ && !app_.opens_inside(origin_of(response.url))) {
        // A pop-out shows the saved server's pages only, whatever it was sent
        // to later (a redirect, its opener): another origin is the user's
        // browser's, and the pop-out stays where it was.
        if (!shown_page()) {
            // Its opening took the user's input; this is where that input led.
            if (auto external = external_link_target(response.url)) open_externally_impl(*external);
            deferred_ = app_.start_timer(std::chrono::milliseconds(0), [this] { destroy_impl(); });
        } else if (auto external = external_link_target(response.url)) {
            open_externally(*external, true);
        }
        return ResponseVerdict::Ignore;
    }
    // A server that answers only with its error (restarting, overloaded) as
    // the window comes to it gets the app's error page, which tries again.
    if (!secondary_ && response.status >= 500 && (committed_builtin_ || failure_) &&
        app_.opens_inside(origin_of(response.url))) {
        fail_later({LoadFailure::Kind::ServerError, std::string(response.url)});
        return ResponseVerdict::Ignore;
    }
    // The connection page waits for the server's page; an answer that never
    // becomes one (no content, a file to save) would leave it waiting for ever.
    if (committed_builtin_ && !secondary_ && verdict != ResponseVerdict::Show) {
        fail_later({LoadFailure::Kind::NoPage, std::string(response.url)});
        return ResponseVerdict::Ignore;
    }
    return verdict;
}

void Window::fail_later(LoadFailure failure) {
    // After the engine has let go of the load, not from inside its decision.
    deferred_ = app_.start_timer(std::chrono::milliseconds(0), [this, failure] { load_failed(failure); });
}

bool Window::shown_page() const { return !committed_url_.empty() && committed_url_ != "about:blank"; }

bool Window::shows_error_page() const { return failure_.has_value() && !error_page_pending_; }

void Window::ready_to_show() {
    if (secondary_) show(true);
}


void Window::open_externally(const std::string& url, bool user_gesture) {
    if (!app_.input().take_input(user_gesture)) return;
    // Once the server has said where its new messages are written, a mailto
    // link opens one in the app rather than in another mail program.
    if (is_mail_uri(url) && app_.compose(url, *this, {}, false)) return;
    open_externally_impl(url);
}

std::string Window::bridge_message(std::string_view text) noexcept {
    // Facts the native side owns, never what the page claims.
    const Caller caller{label_, committed_builtin_};
    return bridge::answer(text, [&](const Invocation& call) {
        CommandReply reply = app_.dispatch(caller, call);
        // The page learns where it goes from its calls: the held page is
        // shown as soon as one of them settles it.
        if (first_paint_.held() && committed_builtin_) {
            if (auto decision = app_.page_decision(committed_url_, call, reply)) paint(first_paint_.decided(*decision));
        }
        return reply;
    });
}

bool Window::permission_requested(PermissionKind kind) {
    return app_.decide_permission({kind, committed_origin_});
}

void Window::close_requested_by_user() {
    // The last window of the app's own: closing it is quitting.
    if (app_.ends_with(*this)) return app_.quit(0);
    // A second request while the page has not answered the first: at once.
    if (closing_ && leave_pending()) return destroy_impl();
    closing_ = true;
    ask_to_leave();
}

void Window::ask_to_leave() {
    leave_ = Leave::Asked;
    leave_deadline_ = app_.start_timer(kLeaveDeadline, [this] {
        // No answer and no check on screen: the page is caught in its script.
        leave_ = Leave::Idle;
        leave_granted();
    });
    // A backend that cannot run the page's check lets the page go at once.
    if (!abilities_impl().leave_check) return page_lets_go();
    try_close_impl();
}

void Window::page_lets_go() {
    if (leave_ == Leave::Idle) {
        // The page's own window.close(): a window it opened goes; the app's
        // own windows are the user's to close.
        if (secondary_) destroy_impl();
        return;
    }
    leave_ = Leave::Idle;
    leave_deadline_.reset();
    leave_granted();
}

void Window::leave_granted() {
    if (app_.leave_granted(*this)) return;
    if (closing_) destroy_impl();
}

void Window::leave_check_shown() {
    // A load waits for the user's answer, not for a page caught in its script.
    start_watch_.reset();
    if (leaving_ && leave_ == Leave::Idle) load_check_shown_ = true;
    if (leave_ != Leave::Asked) return;
    leave_ = Leave::Checking;
    leave_deadline_.reset();
}

void Window::page_dialog_closed() {
    if (leave_ == Leave::Checking) leave_ = Leave::Answered;
    // The check of a load the user asked for is answered. Had the user left,
    // the next page would follow anyway; had the user stayed, the page is
    // the user's again at once, with its dialogs, as if nothing was asked.
    if (std::exchange(load_check_shown_, false)) leaving_ = false;
}

void Window::closed() { app_.window_closed(*this); }

NoticeId Window::notify(Notice notice) {
    // A link clicked twice to no avail says so once, as the newest notice.
    auto same_text = [&](const ShownNotice& shown) { return !shown.notice.lasting && shown.notice.text == notice.text; };
    for (const ShownNotice& shown : notices_)
        if (same_text(shown)) dismiss_notice_impl(shown.id);
    std::erase_if(notices_, same_text);
    std::erase_if(waiting_notices_, same_text);
    const NoticeId id = ++last_notice_;
    waiting_notices_.push_back({id, std::move(notice)});
    show_waiting_notices();
    return id;
}

void Window::show_waiting_notices() {
    auto show_next = [this](std::vector<ShownNotice>::iterator next) {
        ShownNotice shown = std::move(*next);
        waiting_notices_.erase(next);
        show_notice_impl(shown.id, shown.notice);
        notices_.push_back(std::move(shown));
    };
    while (!waiting_notices_.empty()) {
        if (notices_.size() < kMaxNotices) {
            show_next(waiting_notices_.begin());
            continue;
        }
        std::vector<bool> lasting;
        for (const ShownNotice& shown : notices_) lasting.push_back(shown.notice.lasting);
        if (const auto gives_way = notice_giving_way(lasting, kMaxNotices)) {
            dismiss_notice_impl(notices_[*gives_way].id);
            notices_.erase(notices_.begin() + static_cast<std::ptrdiff_t>(*gives_way));
            continue;
        }
        // A question waits for no place: what it holds back waits on it.
        auto question = std::find_if(waiting_notices_.begin(), waiting_notices_.end(), [](const ShownNotice& s) {
            return s.notice.lasting && !s.notice.progress;
        });
        if (question == waiting_notices_.end()) return;
        show_next(question);
    }
}

bool Window::update_notice(NoticeId id, Notice notice) {
    auto has_id = [&](const ShownNotice& s) { return s.id == id; };
    if (auto it = std::find_if(waiting_notices_.begin(), waiting_notices_.end(), has_id); it != waiting_notices_.end()) {
        it->notice = std::move(notice);
        return true;
    }
    auto it = std::find_if(notices_.begin(), notices_.end(), has_id);
    if (it == notices_.end()) return false;
    it->notice = std::move(notice);
    update_notice_impl(id, it->notice);
    // What has ended may give way now.
    if (!it->notice.lasting) show_waiting_notices();
    return true;
}

void Window::dismiss_notice(NoticeId id) {
    std::erase_if(waiting_notices_, [&](const ShownNotice& s) { return s.id == id; });
    const auto gone = std::erase_if(notices_, [&](const ShownNotice& s) { return s.id == id; });
    if (gone == 0) return;
    dismiss_notice_impl(id);
    show_waiting_notices();
}

void Window::notice_action(NoticeId id, std::size_t action) {
    auto it = std::find_if(notices_.begin(), notices_.end(), [&](const ShownNotice& s) { return s.id == id; });
    if (it == notices_.end() || action >= it->notice.actions.size()) return;
    // A copy: the action may show notices that push this one out.
    const auto run = it->notice.actions[action].run;
    const bool answered = it->notice.answered_by_action;
    if (run) run(*this);
    if (answered) dismiss_notice(id);
}

void Window::notice_closed(NoticeId id) {
    auto it = std::find_if(notices_.begin(), notices_.end(), [&](const ShownNotice& s) { return s.id == id; });
    if (it == notices_.end()) return;
    const auto on_closed = it->notice.on_closed;
    dismiss_notice(id);
    if (on_closed) on_closed(*this);
}

void Window::open_file(const std::filesystem::path& file) {
    // The user asked with a click of our own, so it is not held to the
    // page's one-open-per-input rule.
    const std::string uri = file_uri(file);
    if (uri.empty()) open_failed(file.string());
    else open_externally_impl(uri);
}

void Window::open_failed(const std::string& target) { app_.tell(this, OpenFailed{target}); }

void Window::notification_clicked(std::string_view token) { app_.notification_clicked(*this, {std::string(token)}); }

bool Window::file_drag_entered(std::string_view uri_list) {
    drag_files_.clear();
    // Only the server's own pages, as they stand: never the app's page, an
    // error page, or a page whose origin has no business with the user's files.
    if (committed_builtin_ || failure_ || !app_.takes_file_drops(committed_origin_)) return false;
    drag_files_ = droppable_files(uri_list, kDropFileLimit);
    drag_serial_ = document_serial_;
    return !drag_files_.empty();
}

void Window::file_drag_moved(int x, int y, std::function<void(bool)> accepted) {
    auto call = drag_files_.empty() || drag_serial_ != document_serial_
                    ? std::nullopt
                    : file_drag_call(FileDragStep::Move, x, y, drag_files_);
    if (!call) return accepted(false);
    call_page_function_impl(*call, [this, serial = drag_serial_, accepted = std::move(accepted)](bool taken) {
        accepted(taken && serial == document_serial_);
    });
}

void Window::file_drag_left() {
    if (!drag_files_.empty() && drag_serial_ == document_serial_)
        if (auto call = file_drag_call(FileDragStep::Leave, 0, 0, drag_files_)) call_page_function_impl(*call, nullptr);
    drag_files_.clear();
}

void Window::files_dropped(int x, int y, std::function<void(bool)> done) {
    const auto files = std::exchange(drag_files_, {});
    // The bytes are read as the user lets go, not before: what is dropped is
    // the file as it is then.
    auto call = files.empty() || drag_serial_ != document_serial_
                    ? std::nullopt
                    : file_drag_call(FileDragStep::Drop, x, y, files);
    if (!call) return done(false);
    call_page_function_impl(*call, [this, serial = drag_serial_, done = std::move(done)](bool taken) {
        done(taken && serial == document_serial_);
    });
}

}  // namespace shell
