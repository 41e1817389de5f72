// A native window holding one web view. The shared half lives here: what the
// page may call, where it may go, what a response becomes, which permission
// it gets. A backend derives from Window, implements only the *_impl()
// members, and translates toolkit events into the calls under "Events".
#pragma once

#include <string>
#include <string_view>

#include "shell/menu.h"
#include "shell/navigation.h"
#include "shell/page_requests.h"

namespace shell {

class App;

struct Size {
    int width = 0;
    int height = 0;
};

class Window {
public:
    Window(App& app, std::string label) : app_(app), label_(std::move(label)) {}
    virtual ~Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& label() const { return label_; }
    App& app() const { return app_; }

    // Runs script in the page the web view shows at this moment; does not wait for it.
    void eval(std::string_view script) { eval_impl(script); }
    void load(const std::string& url) { load_impl(url); }
    // Loads the shown page again; works whatever state the page is in.
    void reload() { reload_impl(); }
    void show(bool focus) { show_impl(focus); }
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

    // ---- Events, reported by the backend ---------------------------------
    // A new top document was committed. Decided here, not from the web view's
    // current address, which already names the next page while the previous
    // one still runs.
    void committed(std::string_view url);
    // A navigation of one of the window's frames is about to start: true lets
    // it go on. An address meant for another application has been handed on.
    bool navigation_requested(std::string_view target, bool user_gesture);
    // The page asks for a new window; the backend opens none of its own.
    void new_window_requested(std::string_view target);
    ResponseVerdict response_received(const Response& response) { return decide_response(response); }
    // One message of the command bridge from the top document: one reply text.
    std::string bridge_message(std::string_view text) noexcept;
    bool permission_requested(PermissionKind kind);
    // The native window is gone; the app drops this object before it returns.
    void closed();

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
    // mail program), on behalf of this window.
    virtual void open_externally_impl(const std::string& url) = 0;

private:
    App& app_;
    std::string label_;
    bool committed_builtin_ = false;
    std::string committed_origin_ = "null";  // serialised, for permission requests
};

}  // namespace shell
