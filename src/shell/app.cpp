#include "shell/app.h"

#include <algorithm>
#include <cstdio>

#include "shell/builtin_commands.h"
#include "shell/downloads.h"
#include "shell/permissions.h"

namespace shell {

namespace {

// Start-up failures after the loop runs end the application with the same
// status as failures before it.
constexpr int kSetupFailedStatus = 101;

}  // namespace

App::App(const Manifest& manifest, StateRegistry state, Hooks hooks, std::unique_ptr<Engine> engine, BaseDirs dirs)
    : manifest_(manifest),
      state_(std::move(state)),
      hooks_(std::move(hooks)),
      engine_(std::move(engine)),
      paths_(std::string(manifest_.identifier), std::move(dirs)) {}

// Windows go before the engine whose toolkit they belong to.
App::~App() { windows_.clear(); }

Window* App::get_window(std::string_view label) const {
    for (const auto& w : windows_)
        if (w->label() == label) return w.get();
    return nullptr;
}

Result<void> App::set_menu(Menu menu) {
    menu_ = std::move(menu);
    // The windows pages opened show a page, not the app's menu.
    for (auto& w : windows_)
        if (!w->secondary()) w->set_menu(*menu_);
    return {};
}

void App::exit(int status) {
    exit_status_ = status;
    engine_->quit(status);
}

void App::quit(int status) {
    if (quit_ && !quit_->waiting.empty() && quit_->waiting.front()->leave_pending()) return exit(status);
    quit_ = Quit{status, {}};
    // The windows pages opened, newest first, then the app's own: the window
    // whose closing ends the app is asked last.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        if ((*it)->secondary()) quit_->waiting.push_back(it->get());
    for (auto& w : windows_)
        if (!w->secondary()) quit_->waiting.push_back(w.get());
    ask_next();
}

void App::ask_next() {
    if (quit_->waiting.empty()) return exit(quit_->status);
    quit_->waiting.front()->ask_to_leave();
}

bool App::leave_granted(Window& window) {
    if (!quit_ || quit_->waiting.empty() || quit_->waiting.front() != &window) return false;
    quit_->waiting.erase(quit_->waiting.begin());
    ask_next();
    return true;
}

Result<int> App::run() {
    if (hooks_.single_instance) {
        auto claim = claim_profile();
        if (!claim) return fail(claim.error());
        // The running app has the window the user asked for: nothing more to do.
        if (claim->handed_over) return 0;
        instance_ = std::move(claim->lock);
    }
    auto status = engine_->run(*this);
    // The loop has ended; the windows go while the toolkit is still there.
    windows_.clear();
    // The badge goes with the app, at once: nothing is left to update it.
    launcher_due_.reset();
    if (launcher_.shown() != LauncherState{}) {
        engine_->show_launcher({});
        launcher_.shown_directly({});
    }
    if (status) run_event(RunEvent::Exit);
    return status;
}

Result<void> App::create_startup_windows() {
    for (const WindowConfig& config : manifest_.windows) {
        if (!config.create_at_start) continue;
        auto created = engine_->create_window(config);
        if (!created) return fail(created.error());
        Window& window = **created;
        windows_.push_back(std::move(*created));
        if (menu_) window.set_menu(*menu_);
        if (hooks_.first_paint) window.hold_first_paint(hooks_.first_paint->background);
        window.load(builtin_url(config.url));
        if (config.visible) window.show(config.focus);
    }
    return {};
}

void App::ready() {
    // The windows, the setup hook and its menu all come in this one turn of
    // the loop, so no frame is ever drawn without the program's menu.
    user_active();
    auto setup = create_startup_windows();
    if (setup) {
        run_event(RunEvent::Ready);
        if (hooks_.setup) setup = hooks_.setup(*this);
    }
    if (!setup) {
        std::fprintf(stderr, "Failed to setup app: %s\n", setup.error().c_str());
        exit(kSetupFailedStatus);
    }
}

void App::menu_event(const MenuEvent& event) {
    for (auto& handler : hooks_.menu_events) handler(*this, event);
}

void App::window_closed(Window& window) {
    if (last_input_window_ == &window) last_input_window_ = nullptr;
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == &window; });
    if (it == windows_.end()) return;
    std::unique_ptr<Window> gone = std::move(*it);
    windows_.erase(it);
    if (std::none_of(windows_.begin(), windows_.end(), [](const auto& w) { return !w->secondary(); })) {
        run_event(RunEvent::ExitRequested);
        return exit(exit_status_);
    }
    if (!quit_) return;
    auto& waiting = quit_->waiting;
    const bool was_asked = !waiting.empty() && waiting.front() == &window;
    waiting.erase(std::remove(waiting.begin(), waiting.end(), &window), waiting.end());
    if (was_asked) ask_next();
}

bool App::ends_with(const Window& window) const {
    if (window.secondary()) return false;
    return std::none_of(windows_.begin(), windows_.end(),
                        [&](const auto& w) { return w.get() != &window && !w->secondary(); });
}

bool App::opens_inside(std::string_view origin) {
    // An opaque origin is nobody's: never a window of the app.
    return origin != "null" && hooks_.inside_origin && hooks_.inside_origin(*this, origin);
}

Window* App::open_secondary_window(Window& opener) {
    const std::string label = "secondary-" + std::to_string(++secondary_count_);
    WindowConfig config;
    config.label = label;
    config.title = manifest_.product_name;
    config.width = kSecondaryWindowSize.width;
    config.height = kSecondaryWindowSize.height;
    config.center = true;
    config.visible = false;  // until its page is ready to show
    auto created = engine_->create_window(config, &opener);
    if (!created) return nullptr;
    Window* window = created->get();
    window->secondary_ = true;
    windows_.push_back(std::move(*created));
    return window;
}

CommandReply App::dispatch(const Caller& caller, const Invocation& call) {
    if (decide(manifest_.permissions, call.command, caller) == Verdict::Refuse)
        return fail(command_not_allowed_message(call.command));
    if (is_builtin_command(manifest_.permissions, call.command)) {
        if (auto reply = run_builtin({manifest_, paths_, get_window(caller.window_label)}, call)) return std::move(*reply);
        return fail(command_not_found_message(call.command));
    }
    if (hooks_.invoke) {
        if (auto reply = hooks_.invoke(*this, call)) return std::move(*reply);
    }
    return fail(command_not_found_message(call.command));
}

bool App::decide_permission(const PermissionRequest& request) {
    return hooks_.permission && hooks_.permission(*this, request);
}

BuiltinResponse App::serve(std::string_view url, const Window* requester) const {
    if (requester != nullptr && requester->secondary()) return serve_builtin_request({}, url);
    return serve_builtin_request(manifest_.files, url);
}

std::optional<std::string> App::error_page(const LoadFailure& failure) {
    if (!hooks_.error_page) return std::nullopt;
    return hooks_.error_page(*this, failure);
}

std::string App::fallback_page(const Window& window) {
    if (hooks_.fallback_page) return hooks_.fallback_page(*this, window);
    for (const WindowConfig& config : manifest_.windows)
        if (config.label == window.label()) return builtin_url(config.url);
    return builtin_url("index.html");
}

void App::user_active() {
    if (caret_steady_) {
        caret_steady_ = false;
        engine_->set_caret_steady(false);
    }
    caret_timeout_.reset();
    if (auto timeout = engine_->caret_blink_timeout()) {
        caret_timeout_ = engine_->start_timer(*timeout, [this] {
            caret_steady_ = true;
            engine_->set_caret_steady(true);
        });
    }
}

void App::user_input(const Window& window) {
    ++input_serial_;
    last_input_window_ = &window;
    user_active();
}

bool App::take_input(bool user_gesture) {
    // The engine marks every call that a click started as a gesture, however
    // many one click makes; the user's own input is what counts.
    if (!user_gesture || input_serial_ == 0 || opened_serial_ == input_serial_) return false;
    opened_serial_ = input_serial_;
    return true;
}

bool App::take_print() {
    // The first request may come before any input: a print view that prints
    // as it opens.
    if (printed_serial_ == input_serial_) return false;
    printed_serial_ = input_serial_;
    return true;
}

void App::show_builtin_page(const std::string& url) {
    for (const WindowConfig& config : manifest_.windows) {
        if (Window* window = get_window(config.label)) {
            window->present({});
            window->load(url);
            return;
        }
    }
}

void App::editable_field_focused() {
    // Loading the dictionaries holds the main thread for a good while (some
    // 300 ms on a quiet machine, a second on a busy one): not at the start,
    // and not when the server's page has just loaded and the user reaches for
    // it, but when there is first something to check. The app's own pages
    // check no spelling.
    if (spell_checking_ || !hooks_.spelling) return;
    spell_checking_ = true;
    engine_->start_spell_checking(*hooks_.spelling);
}

std::optional<PageDecision> App::page_decision(std::string_view page_url, const Invocation& call,
                                               const CommandReply& reply) {
    if (!hooks_.first_paint || !hooks_.first_paint->decision) return std::nullopt;
    return hooks_.first_paint->decision(*this, page_url, call, reply);
}

void App::network_changed(bool available) {
    const bool returned = available && network_up_ == false;
    network_up_ = available;
    if (returned) network_available();
}

void App::network_available() {
    for (auto& w : windows_) w->network_available();
}

Result<std::filesystem::path> App::claim_download(std::string_view suggested, std::size_t spare) const {
    auto dir = paths_.download_dir();
    if (!dir) return fail(dir.error());
    return claim_download_path(*dir, suggested, spare);
}

void App::tell(Window* where, const NoticeReason& reason) {
    if (!hooks_.notice) return;
    auto notice = hooks_.notice(*this, reason);
    if (!notice) return;
    // A download may outlast the window it came from.
    const bool open = std::any_of(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == where; });
    Window* shown = open ? where : windows_.empty() ? nullptr : windows_.front().get();
    if (shown != nullptr) shown->notify(std::move(*notice));
}

void App::activate(const Activation& activation) {
    for (const WindowConfig& config : manifest_.windows) {
        if (Window* window = get_window(config.label)) {
            window->present(activation.token);
            return;
        }
    }
}

void App::notification_clicked(Window& sender, const Activation& click) {
    const bool open = std::any_of(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == &sender; });
    if (!open) return activate(click);
    sender.present(click.token);
}

Result<InstanceClaim> App::claim_profile() {
    // The web data, cookies and settings live under the data directory:
    // that is what two processes must not share.
    auto profile = paths_.app_data_dir();
    if (!profile) return InstanceClaim{};
    return claim_instance(instance_paths(user_runtime_dir(), manifest_.identifier, *profile), launch_activation(),
                          [this](const Activation& activation) { activate(activation); });
}

bool App::counts_unread(std::string_view origin) {
    return origin != "null" && hooks_.unread_origin && hooks_.unread_origin(*this, origin);
}

void App::unread_count_read(Window& window, std::optional<std::int64_t> count, Window::Clock::time_point now) {
    if (count && *count <= 0) count.reset();
    const std::int64_t before = unread_.value_or(0);
    unread_ = count;
    const bool app_focused = std::any_of(windows_.begin(), windows_.end(), [](const auto& w) { return w->has_focus(); });
    if (count.value_or(0) > before && !app_focused) window.set_urgent(true);
    LauncherState state = launcher_.wanted();
    state.count = count;
    want_launcher(state, now);
}

void App::set_launcher_progress(std::optional<double> progress, Window::Clock::time_point now) {
    LauncherState state = launcher_.wanted();
    state.progress = progress;
    want_launcher(state, now);
}

void App::want_launcher(const LauncherState& state, Window::Clock::time_point now) {
    carry_out(launcher_.want(state, now));
}

void App::carry_out(const LauncherThrottle::Step& step) {
    if (step.send) engine_->show_launcher(*step.send);
    if (step.wait) launcher_due_ = engine_->start_timer(*step.wait, [this] { carry_out(launcher_.due()); });
}

void App::run_event(RunEvent event) {
    if (hooks_.run_events) hooks_.run_events(*this, event);
}

Result<int> AppBuilder::run(const Manifest& manifest, RunEventCallback callback) && {
    if (!engine_) return fail("the application builder was given no platform engine");
    hooks_.run_events = std::move(callback);
    App app(manifest, std::move(state_), std::move(hooks_), std::move(engine_),
            dirs_ ? std::move(*dirs_) : user_base_dirs());
    return app.run();
}

}  // namespace shell
