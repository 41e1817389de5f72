#include "shell/app.h"

#include <algorithm>
#include <cstdio>

#include "shell/builtin_commands.h"
#include "shell/desktop_requests.h"
#include "shell/downloads.h"
#include "shell/memory_limit.h"
#include "shell/permissions.h"
#include "url/url.h"

namespace shell {

namespace {

// Start-up failures after the loop runs end the application with the same
// status as failures before it.
constexpr int kSetupFailedStatus = 101;

// The first of the manifest's windows still open: the one the app brings
// forward for the user.
Window* first_own_window(const App& app) {
    for (const WindowConfig& config : app.manifest().windows)
        if (Window* window = app.get_window(config.label)) return window;
    return nullptr;
}

}  // namespace

App::App(const Manifest& manifest, StateRegistry state, Hooks hooks, std::unique_ptr<Engine> engine, BaseDirs dirs)
    : manifest_(manifest),
      state_(std::move(state)),
      hooks_(std::move(hooks)),
      engine_(std::move(engine)),
      paths_(std::string(manifest_.identifier), std::move(dirs)),
      badge_(*engine_),
      input_(*engine_, hooks_.spelling),
      logins_(*this, *engine_, paths_, std::string(manifest_.product_name),
              [this] { return hooks_.login_origin ? hooks_.login_origin(*this) : std::string(); }),
      downloads_(std::make_unique<DownloadManager>(*this, *engine_, paths_, badge_)) {}

// Windows and downloads go before the engine whose toolkit they belong to.
App::~App() {
    downloads_.reset();
    windows_.clear();
}

Window* App::get_window(std::string_view label) const {
    for (const auto& w : windows_)
        if (w->label() == label) return w.get();
    return nullptr;
}

Result<void> App::set_menu(Menu menu) {
    engine_->set_menu(menu);
    return {};
}

void App::exit(int status) {
    exit_status_ = status;
    downloads_->end_all();
    engine_->quit(status);
}

void App::quit(int status) {
    // The question is on screen: it holds the quit until answered.
    if (asking_to_quit_) return;
    if (quit_ && !quit_->waiting.empty() && quit_->waiting.front()->leave_pending()) return exit(status);
    const auto running = downloads_->running();
    Window* over = nullptr;
    for (auto& w : windows_)
        if (!w->secondary() && over == nullptr) over = w.get();
    if (running && over != nullptr && hooks_.quit_question) {
        // Asked before the pages' leave checks, never beside one: one
        // dialog at a time, and a hung page still has its deadline after.
        if (auto question = hooks_.quit_question(*this, *running)) {
            asking_to_quit_ = true;
            over->ask(*question, [this, status](bool stop) {
                asking_to_quit_ = false;
                if (stop) start_quit(status);
            });
            return;
        }
    }
    start_quit(status);
}

void App::start_quit(int status) {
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
    // Only the app that holds the profile may take its downloads' files away.
    downloads_->clean_leftovers();
    auto status = engine_->run(*this);
    // The loop has ended; the windows go while the toolkit is still there.
    windows_.clear();
    badge_.clear();
    if (status) run_event(RunEvent::Exit);
    return status;
}

WindowSetup App::window_setup(const WindowConfig& config, bool secondary) {
    // A window a page opened never gets the bridge, whatever it comes to
    // show, nor the app's menu: it shows a page beside the app's own.
    return WindowSetup{WindowSeed(*this, std::string(config.label)),
                       config,
                       offers_bridge(secondary),
                       !secondary,
                       hooks_.find_wording,
                       manifest_.window_icon,
                       hooks_.dialog_wording};
}

BackendSetup App::backend_setup() const {
    BackendSetup setup;
    setup.identifier = manifest_.identifier;
    setup.app_id = manifest_.package_name;
    setup.product_name = manifest_.product_name;
    setup.data_dir = paths_.app_data_dir();
    setup.cache_dir = paths_.app_cache_dir();
    if (hooks_.spelling) setup.spelling_languages = *hooks_.spelling;
    if (hooks_.negotiate_origins) setup.negotiate_origins = hooks_.negotiate_origins(*this);
    setup.memory = day_long_memory_policy(page_memory_limit_mib());
    setup.desktop_activatable = hooks_.desktop_activatable;
    return setup;
}

Result<void> App::create_startup_windows() {
    for (const WindowConfig& config : manifest_.windows) {
        if (!config.create_at_start) continue;
        auto created = engine_->create_window(window_setup(config, false));
        if (!created) return fail(created.error());
        Window& window = **created;
        windows_.push_back(std::move(*created));
        if (hooks_.first_paint) window.hold_first_paint(hooks_.first_paint->background);
        window.load(builtin_url(config.url));
        if (config.visible) window.show(config.focus);
    }
    return {};
}

void App::ready() {
    // The windows, the setup hook and its menu all come in this one turn of
    // the loop, so no frame is ever drawn without the program's menu.
    input_.user_active();
    auto setup = create_startup_windows();
    if (setup) {
        run_event(RunEvent::Ready);
        if (hooks_.setup) setup = hooks_.setup(*this);
    }
    if (!setup) {
        std::fprintf(stderr, "Failed to setup app: %s\n", setup.error().c_str());
        exit(kSetupFailedStatus);
        return;
    }
    started_ = true;
    // What the desktop asked while the app was starting (the bus holds a
    // call for the app it starts until the app owns its name).
    auto waiting = std::move(waiting_requests_);
    for (auto& request : waiting) request();
}

void App::when_started(std::function<void()> request) {
    if (started_) return request();
    waiting_requests_.push_back(std::move(request));
}

void App::menu_event(const MenuEvent& event) {
    for (auto& handler : hooks_.menu_events) handler(*this, event);
}

void App::window_closed(Window& window) {
    input_.window_closed(window);
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == &window; });
    if (it == windows_.end()) return;
    std::unique_ptr<Window> gone = std::move(*it);
    windows_.erase(it);
    downloads_->window_closed(window);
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
    auto created = engine_->create_window(window_setup(config, true), &opener);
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

void App::show_builtin_page(const std::string& url) {
    if (Window* window = first_own_window(*this)) {
        window->present();
        window->load(url);
    }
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

void App::resumed() {
    for (auto& w : windows_) w->machine_resumed();
}

void App::network_available() {
    for (auto& w : windows_) w->network_available();
}

bool App::is_open(const Window* window) const {
    return window != nullptr &&
           std::any_of(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == window; });
}

Window* App::open_window(WindowId id) const {
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w->id() == id; });
    return it != windows_.end() ? it->get() : nullptr;
}

Window* App::window_for(Window* where) const {
    // A download may outlast the window it came from.
    if (is_open(where)) return where;
    return windows_.empty() ? nullptr : windows_.front().get();
}

std::optional<Notice> App::word(const NoticeReason& reason) {
    if (!hooks_.notice) return std::nullopt;
    auto notice = hooks_.notice(*this, reason);
    // A download under way keeps its line until it ends.
    if (notice && std::holds_alternative<DownloadRunning>(reason)) notice->lasting = true;
    // The offer to keep a login waits for the user's answer, and goes with it.
    if (notice && std::holds_alternative<LoginOffered>(reason)) notice->lasting = notice->answered_by_action = true;
    // The files wait for the message's page: the word stays with them.
    if (notice && std::holds_alternative<AttachmentsOffered>(reason)) notice->lasting = true;
    return notice;
}


void App::activate(const Activation& activation) {
    when_started([this, activation] {
        if (Window* window = first_own_window(*this)) window->present(activation);
    });
}

void App::open_uris(const std::vector<std::string>& uris, const Activation& activation) {
    for (const std::string& uri : uris)
        if (is_mail_uri(uri)) when_started([this, uri, activation] { compose_from_desktop(uri, activation); });
}

void App::activate_action(std::string_view action, const Activation& activation) {
    if (auto uri = action_uri(action))
        when_started([this, uri = *uri, activation] { compose_from_desktop(uri, activation); });
}

void App::compose_from_desktop(std::string_view mail_uri, const Activation& activation) {
    Window* window = first_own_window(*this);
    if (window == nullptr) return;
    if (compose(mail_uri, *window, activation, true)) return;
    window->present(activation);
    tell(window, ComposeUnavailable{});
}

bool App::compose(std::string_view mail_uri, Window& opener, const Activation& activation, bool from_desktop) {
    const auto url_template = hooks_.mail_template ? hooks_.mail_template(*this) : std::nullopt;
    const auto address = url_template ? compose_address(*url_template, mail_uri) : std::nullopt;
    if (!address) return false;
    // Related to the opener's web view: the same session, so logged in.
    Window* window = open_secondary_window(opener);
    if (window == nullptr) return false;
    window->load(*address);
    // Shown whole at once (nobody's page asks for it to be shown), and
    // brought forward with the desktop's token.
    window->show(true);
    window->present(activation);
    if (!from_desktop) return true;
    // The files never go to the server's address: the user attaches them
    // on the message's page, where the chooser starts with them selected.
    const FileCheck files = check_files(mail_attachments(mail_uri));
    if (files.readable.empty() && files.unreadable.empty()) return true;
    window->offer_files(files.readable);
    AttachmentsOffered offered;
    for (const auto& file : files.readable) offered.offered.push_back(file.filename().string());
    for (const auto& file : files.unreadable) offered.unreadable.push_back(file.filename().string());
    tell(window, offered);
    return true;
}

void App::notification_clicked(Window& sender, const Activation& click) {
    if (!is_open(&sender)) return activate(click);
    sender.present(click);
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
    if (count.value_or(0) > before && !app_focused) window.request_attention(true);
    badge_.set_count(count, now);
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

const std::vector<std::string>& App::handler_schemes() const {
    static const std::vector<std::string> none;
    return hooks_.handlers ? hooks_.handlers->schemes : none;
}

}  // namespace shell
