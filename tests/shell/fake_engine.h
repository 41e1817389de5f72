// A platform backend without a toolkit: windows that record what the shell
// asks of them, so App and Window can be tested without a display.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/backend.h"

namespace shell::testing {

class FakeWindow final : public Window {
public:
    // `live`: the engine's list of its windows, which this one leaves as it goes.
    FakeWindow(const WindowSetup& setup, std::shared_ptr<std::vector<FakeWindow*>> live)
        : Window(setup.seed), title(setup.config.title), shows_menu(setup.shows_menu), live_(std::move(live)) {
        live_->push_back(this);
    }
    ~FakeWindow() override { std::erase(*live_, this); }

    std::vector<std::string> loaded, opened;
    int reloads = 0;
    std::optional<bool> shown_with_focus;
    std::optional<Menu> menu;
    std::string title;
    Size size{640, 480};
    bool hidden = false;
    bool close_requested = false;
    bool shows_menu = false;

protected:
    void load_impl(const std::string& url) override { loaded.push_back(url); }
    void reload_impl() override { ++reloads; }
    void show_impl(bool focus) override { shown_with_focus = focus; }
    void hold_painting_impl(Rgb background) override { held = background; }
    void reveal_impl() override {
        held.reset();
        ++reveals;
    }
    void clear_background_impl() override { ++background_clears; }
    std::string title_impl() const override { return title; }
    Size inner_size_impl() const override { return size; }
    void set_title_impl(std::string_view t) override { title = t; }
    bool has_focus_impl() const override { return active; }
    bool on_screen_impl() const override { return on_screen; }
    void request_attention_impl(bool wanted) override { urgency.push_back(wanted); }
    void set_size_impl(Size s) override { size = s; }
    void hide_impl() override { hidden = true; }
    void close_impl() override { close_requested = true; }
    void open_externally_impl(const std::string& url) override { opened.push_back(url); }
    void show_error_page_impl(const std::string& html, const std::string& url) override {
        error_pages.emplace_back(url, html);
    }
    void terminate_web_process_impl() override { ++terminations; }
    void close_script_dialogs_impl() override { ++dialog_closings; }
    void try_close_impl() override { ++leave_asks; }
    // As the toolkit does: the native window goes and reports it; the app
    // then drops this object.
    void destroy_impl() override { closed(); }
    void present_impl(const Activation& activation) override { presented.push_back(activation.token); }
    void show_notice_impl(NoticeId id, const Notice& notice) override { notices.emplace_back(id, notice); }
    void dismiss_notice_impl(NoticeId id) override {
        std::erase_if(notices, [&](const auto& shown) { return shown.first == id; });
    }
    void show_in_folder_impl(const std::filesystem::path& file) override { shown_in_folder.push_back(file); }
    void download_impl(const std::string& url) override { downloads_asked.push_back(url); }
    void update_notice_impl(NoticeId id, const Notice& notice) override {
        for (auto& shown : notices)
            if (shown.first == id) shown.second = notice;
        ++notice_updates;
    }
    void add_page_script_impl(const PageScript& script) override { page_scripts[script.world] = script; }
    void remove_page_script_impl(const std::string& world) override { page_scripts.erase(world); }
    void call_page_function_impl(const PageCall& call, std::function<void(bool)> answered) override {
        page_calls.push_back(call);
        page_answer = std::move(answered);
        if (call.body.find("fillLogin(") != std::string::npos)
            filled.emplace_back(SavedLogin{call.arguments.at("username"), call.arguments.at("password")},
                                call.arguments.at("origin"));
    }
    void show_sign_in_impl(const SignInForm& form) override { sign_in_forms.push_back(form); }
    void finish_sign_in_impl(const std::optional<SavedLogin>& login) override { sign_ins.push_back(login); }
    std::vector<ClientCertificate> client_certificates_impl() override { return certificates; }
    void show_certificate_chooser_impl(const CertificateForm& form) override { certificate_forms.push_back(form); }
    void finish_certificate_impl(const std::optional<std::string>& id) override { certificate_answers.push_back(id); }
    void show_pin_impl(const PinForm& form) override { pin_forms.push_back(form); }
    void finish_pin_impl(const std::optional<std::string>& pin) override { pin_answers.push_back(pin); }
    void ask_impl(const Question& question, std::function<void(bool)> answered) override {
        questions.push_back(question);
        answer = std::move(answered);
    }

public:
    std::vector<std::pair<std::string, std::string>> error_pages;  // (address, page)
    int terminations = 0;
    int dialog_closings = 0;
    int leave_asks = 0;  // the page's leave check run
    std::string opener;  // the label of the window whose web view this one's is related to
    std::vector<std::string> presented;                 // the launch tokens, in order
    std::vector<std::pair<NoticeId, Notice>> notices;  // in view, oldest first
    std::vector<std::filesystem::path> shown_in_folder;
    std::vector<std::string> downloads_asked;  // addresses the shell had downloaded anew
    std::optional<Rgb> held;  // what the window shows in the page's place while it holds the page back
    int reveals = 0;
    int background_clears = 0;  // back to the engine's own background
    bool active = false;         // has the keyboard focus
    bool on_screen = true;       // shown and not minimised
    std::vector<bool> urgency;  // every change of the urgency hint asked for
    int notice_updates = 0;
    std::vector<Question> questions;  // asked, in order
    std::function<void(bool)> answer;  // for the last question
    std::vector<std::pair<SavedLogin, std::string>> filled;  // logins filled in, with the origin asked for
    std::map<std::string, PageScript> page_scripts;  // in the web view, by world
    std::vector<PageCall> page_calls;                  // functions called in the page, in order
    std::function<void(bool)> page_answer;             // for the last of them, when it wants one
    std::vector<SignInForm> sign_in_forms;             // sign-in dialogs shown, in order
    std::vector<std::optional<SavedLogin>> sign_ins;   // sign-in requests answered (none: refused), in order
    std::vector<ClientCertificate> certificates;                     // what the backend finds
    std::vector<CertificateForm> certificate_forms;                  // choosers shown, in order
    std::vector<std::optional<std::string>> certificate_answers;     // certificate requests answered
    std::vector<PinForm> pin_forms;                                  // PIN dialogs shown
    std::vector<std::optional<std::string>> pin_answers;             // PIN requests answered

    // The token the login script of the committed document was given last.
    std::string login_token() const {
        for (auto call = page_calls.rbegin(); call != page_calls.rend(); ++call)
            if (call->body.find("loginToken(") != std::string::npos) return call->arguments.at("token");
        return {};
    }

    // The notice in view whose text holds `part`, or none.
    const Notice* notice_saying(std::string_view part) const {
        for (const auto& shown : notices)
            if (shown.second.text.find(part) != std::string::npos) return &shown.second;
        return nullptr;
    }
    // Presses the button labelled `label` on the notice whose text holds `part`.
    bool press(std::string_view part, std::string_view label) {
        for (const auto& [id, notice] : notices) {
            if (notice.text.find(part) == std::string::npos) continue;
            for (std::size_t i = 0; i < notice.actions.size(); ++i)
                if (notice.actions[i].label == label) {
                    notice_action(id, i);
                    return true;
                }
        }
        return false;
    }

private:
    std::shared_ptr<std::vector<FakeWindow*>> live_;
};

// The backend's side of one download: what the shell asked of it.
struct FakeDownload {
    std::optional<std::filesystem::path> destination;
    bool cancelled = false;
    std::string address = "https://mail.company.ru/file";
};

class FakeDownloadControl final : public DownloadControl {
public:
    explicit FakeDownloadControl(std::shared_ptr<FakeDownload> download) : download_(std::move(download)) {}
    void set_destination(const std::filesystem::path& file) override { download_->destination = file; }
    void cancel() override { download_->cancelled = true; }
    std::string address() const override { return download_->address; }

private:
    std::shared_ptr<FakeDownload> download_;
};

class FakeEngine final : public Engine {
public:
    // Shared with the test, which keeps its own handle after the app took the engine.
    struct PendingCall {
        std::chrono::milliseconds delay;
        std::function<void()> fire;
        bool done = false;  // fired or cancelled
    };
    struct Record {
        std::vector<std::string> created;  // labels, in order
        std::vector<WindowConfig> configs;  // as given (views into strings the call owned are cleared)
        std::optional<int> quit_status;
        bool fail_creation = false;
        std::optional<std::chrono::milliseconds> idle_after;
        std::vector<bool> user_idle;  // every change told
        int spell_checking_starts = 0;
        std::vector<std::string> spelling_languages;  // as last started
        std::optional<Menu> menu;
        std::vector<std::optional<double>> launcher_progress;  // every change shown
        std::vector<std::shared_ptr<PendingCall>> timers;
        std::vector<LauncherState> launcher;  // every state the docks were told
        LoginStore* logins = nullptr;          // the keyring, when the test gives one
        std::vector<std::string> default_for;  // the schemes the app was made the desktop's program for
        std::optional<std::string> default_refused;  // why the desktop refuses that, if it does

        // Lets every pending timer fire, as if its time had come.
        int fire_timers() {
            int fired = 0;
            for (std::size_t i = 0; i < timers.size(); ++i) {
                auto timer = timers[i];
                if (timer->done) continue;
                timer->done = true;
                ++fired;
                timer->fire();
            }
            return fired;
        }
        // Lets the oldest pending timer fire; false when none is pending.
        bool fire_next() {
            for (auto& timer : timers) {
                if (timer->done) continue;
                timer->done = true;
                timer->fire();
                return true;
            }
            return false;
        }
        int pending_timers() const {
            int n = 0;
            for (const auto& t : timers) n += !t->done;
            return n;
        }
    };

    class FakeTimer final : public Timer {
    public:
        explicit FakeTimer(std::shared_ptr<PendingCall> call) : call_(std::move(call)) {}
        ~FakeTimer() override { call_->done = true; }

    private:
        std::shared_ptr<PendingCall> call_;
    };

    explicit FakeEngine(std::shared_ptr<Record> record) : record_(std::move(record)) {}

    // No loop: the app is ready at once, and the run ends there.
    Result<int> run(Host& host) override {
        host.ready();
        return record_->quit_status.value_or(0);
    }
    Result<std::unique_ptr<Window>> create_window(const WindowSetup& setup, Window* opener) override {
        const WindowConfig& config = setup.config;
        if (record_->fail_creation) return fail("no display for " + std::string(config.label));
        record_->created.emplace_back(config.label);
        record_->configs.push_back(config);
        record_->configs.back().label = {};
        auto window = std::make_unique<FakeWindow>(setup, live_);
        if (setup.shows_menu) window->menu = record_->menu;
        if (opener != nullptr) window->opener = opener->label();
        return std::unique_ptr<Window>(std::move(window));
    }
    void set_menu(const Menu& menu) override {
        record_->menu = menu;
        for (FakeWindow* window : *live_)
            if (window->shows_menu) window->menu = menu;
    }
    void quit(int status) override { record_->quit_status = status; }
    std::optional<std::chrono::milliseconds> idle_after() override { return record_->idle_after; }
    void set_user_idle(bool idle) override { record_->user_idle.push_back(idle); }
    // A fresh system's locale, and dictionaries for the app's two languages.
    std::vector<std::string> user_languages() override { return {"C"}; }
    std::vector<std::string> spelling_dictionaries() override { return {"en_US", "ru_RU"}; }
    void start_spell_checking(const std::vector<std::string>& languages) override {
        ++record_->spell_checking_starts;
        record_->spelling_languages = languages;
    }
    void show_launcher(const LauncherState& state) override { record_->launcher.push_back(state); }
    LoginStore* login_store() override { return record_->logins; }
    Result<void> become_default_handler(const std::string& scheme) override {
        if (record_->default_refused) return fail(*record_->default_refused);
        record_->default_for.push_back(scheme);
        return {};
    }
    std::unique_ptr<Timer> start_timer(std::chrono::milliseconds delay, std::function<void()> fire) override {
        auto call = std::make_shared<PendingCall>(PendingCall{delay, std::move(fire)});
        record_->timers.push_back(call);
        return std::make_unique<FakeTimer>(call);
    }

private:
    std::shared_ptr<Record> record_;
    std::shared_ptr<std::vector<FakeWindow*>> live_ = std::make_shared<std::vector<FakeWindow*>>();
};

inline FakeWindow* fake(Window* window) { return dynamic_cast<FakeWindow*>(window); }

// An app over a fake engine that reports to `record`; ready() is the test's to call.
inline std::unique_ptr<App> fake_app(const Manifest& manifest, std::shared_ptr<FakeEngine::Record> record,
                                     Hooks hooks = {}, StateRegistry state = {}, BaseDirs dirs = {}) {
    auto engine = std::make_unique<FakeEngine>(std::move(record));
    return std::make_unique<App>(manifest, std::move(state), std::move(hooks), std::move(engine), std::move(dirs));
}

}  // namespace shell::testing
