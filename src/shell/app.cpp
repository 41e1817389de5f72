#include "shell/app.h"

#include "shell/builtin_commands.h"
#include "shell/permissions.h"

namespace shell {

App::App(const Manifest& manifest, StateRegistry state, CommandHandler handler, SetupHook setup,
         std::vector<MenuEventHandler> menu_handlers, RunEventCallback run_events, std::unique_ptr<Engine> engine,
         BaseDirs dirs)
    : manifest_(manifest),
      state_(std::move(state)),
      handler_(std::move(handler)),
      setup_(std::move(setup)),
      menu_handlers_(std::move(menu_handlers)),
      run_events_(std::move(run_events)),
      engine_(std::move(engine)),
      paths_(std::string(manifest_.identifier), std::move(dirs)) {}

Result<int> App::run() {
    auto status = engine_->run(*this);
    if (status) on_run_event(RunEvent::Exit);
    return status;
}

Result<void> App::on_ready() {
    on_run_event(RunEvent::Ready);
    if (setup_) return setup_(*this);
    return {};
}

void App::on_menu_event(const MenuEvent& event) {
    for (auto& handler : menu_handlers_) handler(*this, event);
}

void App::on_run_event(RunEvent event) {
    if (run_events_) run_events_(*this, event);
}

CommandReply App::dispatch(const Caller& caller, const Invocation& call) {
    if (decide(manifest_.permissions, call.command, caller) == Verdict::Refuse)
        return fail(command_not_allowed_message(call.command));
    if (is_builtin_command(manifest_.permissions, call.command)) {
        if (auto reply = run_builtin(*this, caller, call)) return std::move(*reply);
        return fail(command_not_found_message(call.command));
    }
    if (handler_) {
        if (auto reply = handler_(*this, call)) return std::move(*reply);
    }
    return fail(command_not_found_message(call.command));
}

bool App::decide_permission(const PermissionRequest& request) {
    return permission_handler_ && permission_handler_(*this, request);
}

Result<int> AppBuilder::run(const Manifest& manifest, RunEventCallback callback) && {
    if (!engine_) return fail("no platform engine given to the application builder");
    App app(manifest, std::move(state_), std::move(handler_), std::move(setup_), std::move(menu_handlers_),
            std::move(callback), std::move(engine_), dirs_ ? std::move(*dirs_) : user_base_dirs());
    app.set_permission_handler(std::move(permission_handler_));
    return app.run();
}

}  // namespace shell
