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
    start_watch_ = app_.start_timer(kStartDeadline, [this, url = std::move(url)] {
        // The web process never began the load: it is caught in the page's
        // script. A new process takes the load over; the old page is lost,
        // which is what the user asked for by leaving it.
        terminate_web_process_impl();
        if (url) load_impl(*url);
        else reload_impl();
    });
}

void Window::load_started() { start_watch_.reset(); }

void Window::committed(std::string_view url) {
    start_watch_.reset();
    if (error_page_pending_) {
        // Our error page, standing at the failed address: neither the built-in
        // page nor the server's, so it is granted nothing.
        error_page_pending_ = false;
        committed_builtin_ = false;
        committed_origin_ = "null";
        return;
    }
    failure_.reset();
    committed_builtin_ = is_builtin_document(url);
    committed_origin_ = origin_of(url);
}

bool Window::load_failed(const LoadFailure& failure) {
    start_watch_.reset();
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
    if (again) load(app_.fallback_page(*this));
    else reload();
}

void Window::network_available() {
    if (failure_ && is_network_failure(failure_->kind)) reload();
}

bool Window::navigation_requested(std::string_view target, bool user_gesture) {
    const NavigationVerdict verdict = decide_navigation({committed_builtin_, target, user_gesture});
    if (verdict.kind == NavigationVerdict::Kind::OpenExternally) open_externally(verdict.external, user_gesture);
    return verdict.kind == NavigationVerdict::Kind::Allow;
}

void Window::new_window_requested(std::string_view target, bool user_gesture) {
    const NavigationVerdict verdict = decide_new_window(target);
    if (verdict.kind == NavigationVerdict::Kind::OpenExternally) open_externally(verdict.external, user_gesture);
}

void Window::open_externally(const std::string& url, bool user_gesture) {
    // The engine marks every call that a click started as a gesture, however
    // many one click makes; the user's own input is what counts.
    if (!user_gesture || input_serial_ == 0 || external_serial_ == input_serial_) return;
    external_serial_ = input_serial_;
    open_externally_impl(url);
}

std::string Window::bridge_message(std::string_view text) noexcept {
    // Facts the native side owns, never what the page claims.
    const Caller caller{label_, committed_builtin_};
    return bridge::answer(text, [&](const Invocation& call) { return app_.dispatch(caller, call); });
}

bool Window::permission_requested(PermissionKind kind) {
    return app_.decide_permission({kind, committed_origin_});
}

void Window::closed() { app_.window_closed(*this); }

void Window::notify(Notice notice) {
    // A link clicked twice to no avail says so once, as the newest notice.
    std::erase_if(notices_, [&](const ShownNotice& shown) {
        if (shown.notice.text != notice.text) return false;
        dismiss_notice_impl(shown.id);
        return true;
    });
    while (notices_.size() >= kMaxNotices) {
        dismiss_notice_impl(notices_.front().id);
        notices_.erase(notices_.begin());
    }
    const NoticeId id = ++last_notice_;
    show_notice_impl(id, notice);
    notices_.push_back({id, std::move(notice)});
}

void Window::notice_action(NoticeId id, std::size_t action) {
    auto it = std::find_if(notices_.begin(), notices_.end(), [&](const ShownNotice& s) { return s.id == id; });
    if (it == notices_.end() || action >= it->notice.actions.size()) return;
    // A copy: the action may show notices that push this one out.
    const auto run = it->notice.actions[action].run;
    if (run) run(*this);
}

void Window::notice_closed(NoticeId id) {
    const auto gone = std::erase_if(notices_, [&](const ShownNotice& s) { return s.id == id; });
    if (gone != 0) dismiss_notice_impl(id);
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
