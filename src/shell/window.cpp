#include "shell/window.h"

#include "shell/app.h"
#include "shell/bridge.h"
#include "shell/builtin_origin.h"

namespace shell {

void Window::committed(std::string_view url) {
    committed_builtin_ = is_builtin_document(url);
    committed_origin_ = origin_of(url);
}

bool Window::navigation_requested(std::string_view target, bool user_gesture) {
    const NavigationVerdict verdict = decide_navigation({committed_builtin_, target, user_gesture});
    if (verdict.kind == NavigationVerdict::Kind::OpenExternally) open_externally_impl(verdict.external);
    return verdict.kind == NavigationVerdict::Kind::Allow;
}

void Window::new_window_requested(std::string_view target) {
    const NavigationVerdict verdict = decide_new_window(target);
    if (verdict.kind == NavigationVerdict::Kind::OpenExternally) open_externally_impl(verdict.external);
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

}  // namespace shell
