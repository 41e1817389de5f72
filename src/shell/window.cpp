#include "shell/window.h"

#include <algorithm>

#include "shell/app.h"
#include "shell/bridge.h"
#include "shell/builtin_origin.h"

namespace shell {

Window::~Window() = default;

void Window::load(const std::string& url) {
    watch_start(url);
    load_impl(url);
}

void Window::reload() {
    // An error page stands for the address that failed: that is what comes again.
    if (failure_) return load(failure_->url);
    watch_start(std::nullopt);
    reload_impl();
}

void Window::watch_start(std::optional<std::string> url) {
    // A dialog of the page being left would stay on top of the next one.
    leaving_ = true;
    close_script_dialogs_impl();
    start_watch_ = app_.start_timer(kStartDeadline, [this, url = std::move(url)] {
        // The web process never began the load: it is caught in the page's
        // script. A new process takes the load over; the old page is lost,
        // which is what the user asked for by leaving it.
        terminate_web_process_impl();
        // A web view without its process knows no page to reload.
        load_impl(url.value_or(committed_url_));
    });
}

void Window::load_started() { start_watch_.reset(); }

void Window::load_finished() {
    if (!committed_builtin_ && !failure_) app_.server_page_loaded();
}

void Window::committed(std::string_view url) {
    // A commit can still come from the page being left, after the next load
    // was asked for but before it began: that load stays watched.
    if (!start_watch_) leaving_ = false;
    close_script_dialogs_impl();
    if (error_page_pending_) {
        // Our error page, standing at the failed address: neither the built-in
        // page nor the server's, so it is granted nothing.
        error_page_pending_ = false;
        committed_builtin_ = false;
        committed_origin_ = "null";
        return;
    }
    failure_.reset();
    committed_url_ = url;
    // A secondary window is never let near one of our documents; were one to
    // stand there all the same, it would still count as remote.
    committed_builtin_ = !secondary_ && is_builtin_document(url);
    committed_origin_ = origin_of(url);
}

bool Window::load_failed(const LoadFailure& failure) {
    start_watch_.reset();
    leaving_ = false;
    if (failure.kind == LoadFailure::Kind::Cancelled) return false;
    failure_ = failure;
    auto html = app_.error_page(failure);
    if (!html) return false;
    error_page_pending_ = true;
    show_error_page_impl(*html, failure.url);
    return true;
}

void Window::web_process_terminated(bool by_request, Clock::time_point now) {
    if (by_request) return;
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
    if (failure_ && is_network_failure(failure_->kind)) reload();
}

void Window::user_input() {
    ++input_serial_;
    download_budget_.user_input();
    // Back at the page after its check: the user chose to stay.
    if (leave_ == Leave::Answered) leave_ = Leave::Idle;
    app_.user_active();
}

void Window::focused() { app_.user_active(); }

bool Window::navigation_requested(std::string_view target, bool user_gesture) {
    const NavigationVerdict verdict = decide_navigation({committed_builtin_, target, user_gesture, secondary_});
    if (verdict.kind == NavigationVerdict::Kind::OpenExternally) open_externally(verdict.external, user_gesture);
    return verdict.kind == NavigationVerdict::Kind::Allow;
}

Window* Window::new_window_requested(std::string_view target, bool user_gesture) {
    // The web view asks for the menu's new window without a gesture of its own.
    if (chosen_serial_ == input_serial_) user_gesture = true;
    const bool inside = app_.opens_inside(new_window_origin(target, committed_origin_));
    const NavigationVerdict verdict = decide_new_window(target, inside);
    if (verdict.kind == NavigationVerdict::Kind::OpenExternally) open_externally(verdict.external, user_gesture);
    if (verdict.kind == NavigationVerdict::Kind::OpenInside && take_input(user_gesture))
        return app_.open_secondary_window(*this);
    return nullptr;
}

void Window::ready_to_show() {
    if (secondary_) show(true);
}


bool Window::take_input(bool user_gesture) {
    // The engine marks every call that a click started as a gesture, however
    // many one click makes; the user's own input is what counts.
    if (!user_gesture || input_serial_ == 0 || opened_serial_ == input_serial_) return false;
    opened_serial_ = input_serial_;
    return true;
}

void Window::open_externally(const std::string& url, bool user_gesture) {
    if (take_input(user_gesture)) open_externally_impl(url);
}

std::string Window::bridge_message(std::string_view text) noexcept {
    // Facts the native side owns, never what the page claims.
    const Caller caller{label_, committed_builtin_};
    return bridge::answer(text, [&](const Invocation& call) { return app_.dispatch(caller, call); });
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
    if (leave_ != Leave::Asked) return;
    leave_ = Leave::Checking;
    leave_deadline_.reset();
}

void Window::page_dialog_closed() {
    if (leave_ == Leave::Checking) leave_ = Leave::Answered;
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
    if (run) run(*this);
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

}  // namespace shell
