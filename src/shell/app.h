// The running application as handlers see it, and the builder that makes it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/command.h"
#include "shell/engine.h"
#include "shell/manifest.h"
#include "shell/menu.h"
#include "shell/page_requests.h"
#include "shell/path_resolver.h"
#include "shell/result.h"
#include "shell/state_registry.h"

namespace shell {

enum class RunEvent { Ready, ExitRequested, Exit };

using SetupHook = std::function<Result<void>(App&)>;
using RunEventCallback = std::function<void(App&, RunEvent)>;
// Grants (true) or refuses a page's permission request.
using PermissionHandler = std::function<bool(App&, const PermissionRequest&)>;

// Where a command call comes from, as the backend knows it (never as the page claims).
struct Caller {
    std::string window_label;
    bool local = false;  // the calling document lies on the built-in origin
};

class App {
public:
    // Holds the manifest by reference: it must outlive the app (the generated
    // one is constant data).
    App(const Manifest& manifest, StateRegistry state, CommandHandler handler, SetupHook setup,
        std::vector<MenuEventHandler> menu_handlers, RunEventCallback run_events,
        std::unique_ptr<Engine> engine, BaseDirs dirs);

    const Manifest& manifest() const { return manifest_; }
    const PathResolver& path() const { return paths_; }

    template <class T>
    T* try_state() const { return state_.try_get<T>(); }

    Window* get_window(std::string_view label) { return engine_->window(label); }
    Result<void> set_menu(const Menu& menu) { return engine_->set_menu(menu); }
    void exit(int status) { engine_->exit(status); }

    // Runs the event loop; gives the exit status or the toolkit's error.
    Result<int> run();

    // Called by the backend.
    Result<void> on_ready();
    void on_menu_event(const MenuEvent& event);
    void on_run_event(RunEvent event);
    // Decides whether the call may run, then runs it; always gives an answer.
    CommandReply dispatch(const Caller& caller, const Invocation& call);
    // Refused unless the app's handler grants it.
    bool decide_permission(const PermissionRequest& request);

    void set_permission_handler(PermissionHandler handler) { permission_handler_ = std::move(handler); }

private:
    const Manifest& manifest_;
    StateRegistry state_;
    CommandHandler handler_;
    SetupHook setup_;
    std::vector<MenuEventHandler> menu_handlers_;
    RunEventCallback run_events_;
    std::unique_ptr<Engine> engine_;
    PathResolver paths_;
    PermissionHandler permission_handler_;
};

class AppBuilder {
public:
    // Refused (false) when a value of the same type is already managed.
    template <class T>
    bool manage(std::unique_ptr<T> value) { return state_.manage(std::move(value)); }

    AppBuilder& invoke_handler(CommandHandler handler) {
        handler_ = std::move(handler);
        return *this;
    }
    AppBuilder& setup(SetupHook hook) {
        setup_ = std::move(hook);
        return *this;
    }
    AppBuilder& on_menu_event(MenuEventHandler handler) {
        menu_handlers_.push_back(std::move(handler));
        return *this;
    }
    AppBuilder& on_permission_request(PermissionHandler handler) {
        permission_handler_ = std::move(handler);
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
    CommandHandler handler_;
    SetupHook setup_;
    std::vector<MenuEventHandler> menu_handlers_;
    std::unique_ptr<Engine> engine_;
    std::optional<BaseDirs> dirs_;
    PermissionHandler permission_handler_;
};

}  // namespace shell
