#include "shell/app.h"

#include <algorithm>
#include <cstdio>

#include "shell/builtin_commands.h"
#include "shell/downloads.h"
#include "shell/permissions.h"
#include "shell/spelling.h"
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
      paths_(std::string(manifest_.identifier), std::move(dirs)) {}

// Windows and downloads go before the engine whose toolkit they belong to.
App::~App() {
    downloads_.clear();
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
    end_downloads();
    engine_->quit(status);
}

void App::quit(int status) {
    // The question is on screen: it holds the quit until answered.
    if (asking_to_quit_) return;
    if (quit_ && !quit_->waiting.empty() && quit_->waiting.front()->leave_pending()) return exit(status);
    // The first running download, and how many more.
    const Download* first = nullptr;
    for (const auto& [id, download] : downloads_)
        if (download.file && first == nullptr) first = &download;
    Window* over = nullptr;
    for (auto& w : windows_)
        if (!w->secondary() && over == nullptr) over = w.get();
    if (first != nullptr && over != nullptr && hooks_.quit_question) {
        std::size_t running = 0;
        for (const auto& [id, download] : downloads_) running += download.file.has_value();
        // Asked before the pages' leave checks, never beside one: one
        // dialog at a time, and a hung page still has its deadline after.
        if (auto question = hooks_.quit_question(*this, {first->name, first->progress, running - 1})) {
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
    clean_download_leftovers();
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

WindowSetup App::window_setup(const WindowConfig& config, bool secondary) {
    // A window a page opened never gets the bridge, whatever it comes to
    // show, nor the app's menu: it shows a page beside the app's own.
    return WindowSetup{WindowSeed(*this, std::string(config.label)),
                       config,
                       offers_bridge(secondary),
                       !secondary,
                       hooks_.find_wording,
                       manifest_.window_icon};
}

BackendSetup App::backend_setup() const {
    BackendSetup setup;
    setup.identifier = manifest_.identifier;
    setup.app_id = manifest_.package_name;
    setup.product_name = manifest_.product_name;
    setup.data_dir = paths_.app_data_dir();
    setup.cache_dir = paths_.app_cache_dir();
    if (hooks_.spelling) setup.spelling_languages = *hooks_.spelling;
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
    download_questions_.erase(&window);
    // Downloads waiting for a yes in a window that is gone get none.
    for (auto d = downloads_.begin(); d != downloads_.end();) {
        Download& download = d->second;
        if (download.window == &window && download.held) {
            stop_download(download);
            d = downloads_.erase(d);
            continue;
        }
        // The rest go on, told in another window at their end.
        if (download.window == &window) download.window = nullptr;
        if (download.notice && download.notice->first == &window) download.notice.reset();
        ++d;
    }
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

void App::user_active() {
    if (user_idle_) {
        user_idle_ = false;
        engine_->set_user_idle(false);
    }
    idle_timeout_.reset();
    if (auto timeout = engine_->idle_after()) {
        idle_timeout_ = engine_->start_timer(*timeout, [this] {
            user_idle_ = true;
            engine_->set_user_idle(true);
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
    if (Window* window = first_own_window(*this)) {
        window->present();
        window->load(url);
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
    const auto languages =
        spelling_languages(engine_->user_languages(), engine_->spelling_dictionaries(), *hooks_.spelling);
    if (!languages.empty()) engine_->start_spell_checking(languages);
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
    return notice;
}

void App::tell(Window* where, const NoticeReason& reason) { tell_shown(where, reason); }

std::optional<std::pair<Window*, NoticeId>> App::tell_shown(Window* where, const NoticeReason& reason) {
    auto notice = word(reason);
    Window* shown = window_for(where);
    if (!notice || shown == nullptr) return std::nullopt;
    return std::pair{shown, shown->notify(std::move(*notice))};
}

DownloadId App::download_started(Window* where, std::unique_ptr<DownloadControl> control) {
    const DownloadId id = ++last_download_;
    Download& download = downloads_[id];
    download.window = is_open(where) ? where : nullptr;
    download.control = std::move(control);
    return id;
}

void App::download_response(DownloadId id, std::string_view suggested, std::string_view partial_suffix,
                            std::optional<std::uint64_t> total) {
    auto it = downloads_.find(id);
    if (it == downloads_.end()) return;
    Download& download = it->second;
    download.name = safe_download_name(suggested);
    download.suggested = suggested;
    download.partial_suffix = partial_suffix;
    download.progress.total = total;
    if (!is_open(download.window)) download.window = nullptr;
    // A page fills the disk only one file at a time behind the user's back.
    const auto verdict = download.window != nullptr ? download.window->download_budget().take()
                                                    : DownloadBudget::Verdict::Go;
    switch (verdict) {
        case DownloadBudget::Verdict::Go:
            return begin_download(id);
        case DownloadBudget::Verdict::Ask:
            // Held without its connection, which the page's own requests
            // need meanwhile (a server takes only a few at a time): a yes
            // asks for it anew.
            download.held = true;
            download.address = download.control->address();
            download.control->cancel();
            return ask_for_more_downloads(*download.window);
        case DownloadBudget::Verdict::Refuse:
            stop_download(download);
            downloads_.erase(it);
            return;
    }
}

void App::begin_download(DownloadId id) {
    Download& download = downloads_.at(id);
    download.held = false;
    auto claimed = [&]() -> Result<std::filesystem::path> {
        auto dir = paths_.download_dir();
        if (!dir) return fail(dir.error());
        return claim_download_path(*dir, download.suggested, download.partial_suffix);
    }();
    if (!claimed) {
        // Cancelling reports a cancellation, which tells nothing: the reason is told here.
        const NoticeReason failed = DownloadFailed{download.name, DownloadFailed::Reason::Destination};
        Window* where = download.window;
        stop_download(download);
        downloads_.erase(id);
        tell(where, failed);
        return;
    }
    download.file = *claimed;
    download.partial = claimed->string() + download.partial_suffix;
    download.name = claimed->filename().string();
    if (journal()) journal()->add(*download.file, *download.partial);
    download.control->set_destination(*download.file);
    download.notice = tell_shown(download.window, DownloadRunning{download.name, download.progress,
                                                                   [this, id] { cancel_download(id); }});
    show_launcher_progress();
}

void App::stop_download(Download& download) {
    download.control->cancel();
    if (!download.file) return;
    remove_partial(*download.partial, download.partial_identity);
    remove_if_empty(*download.file);
    if (journal()) journal()->remove(*download.file);
}

void App::tell_end(Download& download, const NoticeReason& reason) {
    if (download.notice && is_open(download.notice->first)) {
        auto notice = word(reason);
        if (notice && download.notice->first->update_notice(download.notice->second, std::move(*notice))) return;
    }
    // The user closed the progress: the end is told all the same.
    tell(download.window, reason);
}

void App::download_progress(DownloadId id, std::uint64_t received) {
    auto it = downloads_.find(id);
    if (it == downloads_.end()) return;
    Download& download = it->second;
    download.progress.received = received;
    // The engine's partial file, once it writes one: the only file under
    // that name that a stop or the next start may remove.
    if (download.partial && !download.partial_identity) {
        download.partial_identity = identity_of(*download.partial);
        if (download.partial_identity && journal()) journal()->partial_seen(*download.file, *download.partial_identity);
    }
    schedule_progress();
}

void App::schedule_progress() {
    // Chunks arrive many times a second: the notices and the launcher follow
    // a few times a second at most.
    if (progress_timer_) return;
    progress_timer_ = engine_->start_timer(kProgressInterval, [this] {
        progress_timer_.reset();
        show_progress();
    });
}

void App::show_progress() {
    for (auto& [id, download] : downloads_) {
        if (!download.file || !download.notice || !is_open(download.notice->first)) continue;
        auto notice = word(DownloadRunning{download.name, download.progress, [this, id = id] { cancel_download(id); }});
        if (!notice) continue;
        download.notice->first->update_notice(download.notice->second, std::move(*notice));
    }
    show_launcher_progress();
}

void App::show_launcher_progress() {
    std::vector<DownloadProgress> running;
    for (const auto& [id, download] : downloads_)
        if (download.file) running.push_back(download.progress);
    std::optional<double> progress = running.empty() ? std::nullopt : combined_progress(running);
    // Running downloads of unknown size still show that something runs.
    if (!running.empty() && !progress) progress = 0.0;
    // The launcher's publisher sends only what changed, a few times a second at most.
    if (launcher().progress != progress) set_launcher_progress(progress);
}

void App::download_finished(DownloadId id, std::optional<std::uintmax_t> announced) {
    auto it = downloads_.find(id);
    if (it == downloads_.end()) return;
    Download& download = it->second;
    if (download.file) {
        if (journal()) journal()->remove(*download.file);
        tell_end(download, settle_download(*download.file, announced));
    }
    downloads_.erase(it);
    show_launcher_progress();
}

void App::download_failed(DownloadId id, DownloadFailed::Reason reason, std::string_view suggested) {
    auto it = downloads_.find(id);
    if (it == downloads_.end()) return;
    Download& download = it->second;
    // The engine removes its partial file, or not: nothing of it stays.
    if (download.file) {
        remove_partial(*download.partial, download.partial_identity);
        remove_if_empty(*download.file);
        if (journal()) journal()->remove(*download.file);
    }
    if (download.name.empty()) download.name = suggested.empty() ? std::string() : safe_download_name(suggested);
    // Only the app cancels a download, and it tells why when it does.
    if (reason != DownloadFailed::Reason::Cancelled) tell_end(download, DownloadFailed{download.name, reason});
    downloads_.erase(it);
    show_launcher_progress();
}

void App::cancel_download(DownloadId id) {
    auto it = downloads_.find(id);
    if (it == downloads_.end()) return;
    Download& download = it->second;
    stop_download(download);
    tell_end(download, DownloadFailed{download.name, DownloadFailed::Reason::Cancelled});
    downloads_.erase(it);
    show_launcher_progress();
}

void App::ask_for_more_downloads(Window& window) {
    if (download_questions_.contains(&window)) return;
    const WindowId asking = window.id();
    auto notice = word(DownloadsWanted{[this, asking](bool allow) { answer_more_downloads(asking, allow); }});
    if (!notice) return answer_more_downloads(asking, false);
    // Unanswered, it waits in view; closed, it is a no.
    notice->lasting = true;
    notice->on_closed = [this](Window& w) { answer_more_downloads(w.id(), false); };
    download_questions_[&window] = window.notify(std::move(*notice));
}

void App::answer_more_downloads(WindowId asking, bool allow) {
    Window* window = open_window(asking);
    if (window == nullptr) return;
    window->download_budget().answer(allow);
    if (auto question = download_questions_.find(window); question != download_questions_.end()) {
        const NoticeId id = question->second;
        download_questions_.erase(question);
        window->dismiss_notice(id);
    }
    std::vector<DownloadId> held;
    for (const auto& [id, download] : downloads_)
        if (download.held && download.window == window) held.push_back(id);
    for (DownloadId id : held) {
        const std::string address = downloads_.at(id).address;
        stop_download(downloads_.at(id));
        downloads_.erase(id);
        // Asked anew, it comes back as a download of the page's, which the
        // yes lets go.
        if (allow && !address.empty()) window->download(address);
    }
}

std::string App::login_origin() {
    if (!hooks_.login_origin) return {};
    std::string origin = hooks_.login_origin(*this);
    return origin == "null" ? std::string() : origin;
}

bool App::keeps_logins_of(std::string_view origin) {
    return !origin.empty() && origin != "null" && origin == login_origin();
}

NeverSaveList* App::never_save() {
    if (!never_save_) {
        auto data = paths_.app_data_dir();
        if (!data) return nullptr;
        never_save_.emplace(*data / "never-save-logins.json");
    }
    return &*never_save_;
}

LoginStore* App::keyring_for(std::string_view origin) {
    if (keyring_refused_ || !keeps_logins_of(origin)) return nullptr;
    return engine_->login_store();
}

void App::login_form_shown(Window& window) {
    const std::string origin = window.committed_origin();
    LoginStore* store = keyring_for(origin);
    if (store == nullptr) return;
    const unsigned serial = window.document_serial();
    store->find(origin, [this, asking = window.id(), serial, origin](std::optional<std::vector<SavedLogin>> saved) {
        if (!saved) keyring_refused_ = true;
        // The keyring may answer after the user has gone on: only the
        // document that asked gets the login.
        Window* asked = open_window(asking);
        if (!saved || saved->empty() || asked == nullptr || asked->document_serial() != serial) return;
        asked->fill_login(saved->front(), origin);
    });
}

void App::login_worked(Window& window, SavedLogin login) {
    const std::string origin = window.committed_origin();
    LoginStore* store = keyring_for(origin);
    if (store == nullptr) return;
    if (NeverSaveList* never = never_save(); never == nullptr || never->contains(origin)) return;
    const WindowId asking = window.id();
    store->find(origin, [this, asking, origin, login = std::move(login)](std::optional<std::vector<SavedLogin>> saved) {
        // No keyring, or one left locked: nothing is offered that could not be kept.
        if (!saved) keyring_refused_ = true;
        Window* asked = open_window(asking);
        if (!saved || asked == nullptr || asked->committed_origin() != origin) return;
        const LoginOffer offer = offer_for(login, *saved);
        if (offer == LoginOffer::None) return;
        auto parsed = url::parse(origin);
        const std::string host = parsed ? std::string(parsed->hostname()) : origin;
        const std::string label = std::string(manifest_.product_name) + " — " + login.username + "@" + host;
        LoginOffered offered{host, login.username, offer == LoginOffer::Update, nullptr, nullptr};
        // The offer is gone once answered: what could not be kept is said in
        // the window that asked (or the first, should it have closed), never
        // left for the user to find out at the next login.
        offered.save = [this, asking, origin, login, label] {
            LoginStore* keyring = engine_->login_store();
            if (keyring == nullptr) return tell(open_window(asking), LoginNotKept{LoginNotKept::What::Password, {}});
            keyring->save(origin, login, label, [this, asking](bool stored) {
                if (!stored) tell(open_window(asking), LoginNotKept{LoginNotKept::What::Password, {}});
            });
        };
        offered.never = [this, asking, origin] {
            NeverSaveList* never = never_save();
            if (never == nullptr) return;
            if (auto added = never->add(origin); !added)
                tell(open_window(asking), LoginNotKept{LoginNotKept::What::Never, added.error()});
        };
        if (auto notice = word(offered)) asked->offer_login(std::move(*notice));
    });
}

DownloadJournal* App::journal() {
    if (!journal_) {
        auto data = paths_.app_data_dir();
        if (!data) return nullptr;
        journal_.emplace(*data / "unfinished-downloads");
    }
    return &*journal_;
}

void App::clean_download_leftovers() {
    if (journal()) journal()->clean_leftovers(open_in_any_process);
}

void App::end_downloads() {
    for (auto& [id, download] : downloads_) stop_download(download);
    downloads_.clear();
    progress_timer_.reset();
    show_launcher_progress();
}

void App::activate(const Activation& activation) {
    if (Window* window = first_own_window(*this)) window->present(activation);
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
