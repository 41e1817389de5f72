#include "shell/gtk/engine.h"

#include <cstdio>

#include "shell/gtk/desktop_open.h"
#include "shell/gtk/downloads.h"
#include "shell/gtk/menu_bar.h"
#include "shell/gtk/scheme_handler.h"
#include "shell/gtk/spelling.h"
#include "shell/gtk/web_window.h"
#include "shell/linux/negotiate.h"

namespace shell::gtk {

namespace {

WebKitCacheModel cache_model(CacheModel model) {
    switch (model) {
    case CacheModel::DocumentViewer: return WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER;
    case CacheModel::DocumentBrowser: return WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER;
    case CacheModel::WebBrowser: return WEBKIT_CACHE_MODEL_WEB_BROWSER;
    }
    return WEBKIT_CACHE_MODEL_WEB_BROWSER;
}

struct PressureSettingsFree {
    void operator()(WebKitMemoryPressureSettings* settings) const { webkit_memory_pressure_settings_free(settings); }
};
using PressureSettingsPtr = std::unique_ptr<WebKitMemoryPressureSettings, PressureSettingsFree>;

PressureSettingsPtr pressure_settings(const MemoryPolicy& policy) {
    PressureSettingsPtr settings(webkit_memory_pressure_settings_new());
    if (policy.limit_mib) {
        webkit_memory_pressure_settings_set_memory_limit(settings.get(), static_cast<guint>(*policy.limit_mib));
        // The engine's default of 0 never ends the process, whatever it takes.
        webkit_memory_pressure_settings_set_kill_threshold(settings.get(), 1.0);
    }
    webkit_memory_pressure_settings_set_conservative_threshold(settings.get(), policy.pressure.conservative_threshold);
    webkit_memory_pressure_settings_set_strict_threshold(settings.get(), policy.pressure.strict_threshold);
    webkit_memory_pressure_settings_set_poll_interval(settings.get(), policy.pressure.poll_interval_s);
    return settings;
}

}  // namespace

Result<void> GtkEngine::start_toolkit() {
    // The window's class (WM_CLASS on X11, the app id on Wayland) is the
    // package name, which the installed desktop entry carries as its
    // StartupWMClass: desktops then show the window under the launcher's icon.
    // The identifier is deliberately not the toolkit's application id (a
    // manifest switch that stays off). GTK takes the class part only from its
    // own option (its default capitalises the first letter); the user's
    // command line is not passed on.
    const std::string class_name = setup_.app_id;
    g_set_prgname(class_name.c_str());
    g_set_application_name(setup_.product_name.c_str());
    std::string program = class_name;
    std::string class_option = "--class=" + class_name;
    char* args[] = {program.data(), class_option.data(), nullptr};
    int argc = 2;
    char** argv = args;
    GError* raw_error = nullptr;
    if (!gtk_init_with_args(&argc, &argv, nullptr, nullptr, nullptr, &raw_error)) {
        GErrorPtr error(raw_error);
        return fail(error ? error->message : "cannot open the display");
    }
    return {};
}

Result<void> GtkEngine::create_web_context() {
    const auto& data_dir = setup_.data_dir;
    if (!data_dir) return fail(data_dir.error());
    const auto& cache_dir = setup_.cache_dir;
    if (!cache_dir) return fail(cache_dir.error());
    auto manager = adopt(webkit_website_data_manager_new("base-data-directory", data_dir->c_str(),
                                                         "base-cache-directory", cache_dir->c_str(), nullptr));
    // HTTP sign-in answers are kept by the shell's own rules alone: the
    // engine neither stores them in the keyring nor answers from there.
    webkit_website_data_manager_set_persistent_credential_storage_enabled(manager.get(), FALSE);
    // The network's proxy stays the engine's default: GIO's resolver, which
    // follows the desktop's settings (http_proxy and its kin in the
    // environment, GNOME's own under GNOME).
    // A page past its limit loses its web process; the window reloads it.
    context_ = adopt(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                                                    "memory-pressure-settings",
                                                    pressure_settings(setup_.memory).get(), nullptr)));
    // Before any web view exists: the engine takes no sandbox change once a
    // web process has started.
    confine_web_processes(*data_dir / "sandbox-launch");
    // Cookies outlive the process, so a user who logged in stays logged in.
    const std::string cookie_file = (*data_dir / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context_.get()),
                                                 cookie_file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    serve_builtin_scheme(context_.get(), *host_);
    handle_downloads(context_.get(), *host_);
    webkit_web_context_set_cache_model(context_.get(), cache_model(setup_.memory.cache_model));
    return {};
}

void GtkEngine::keep_caches_in(const Result<std::filesystem::path>& cache_dir) {
    // The web processes' sandbox binds the user's cache folder as this
    // process names it, read and write: pointed at the app's own folder, the
    // pages see no other program's caches (thumbnails of the user's pictures,
    // another program's session), and what the toolkit and the engine cache
    // stays beside the app's web cache. Before anything asks GLib for it.
    if (!cache_dir) return;
    std::error_code ec;
    std::filesystem::create_directories(*cache_dir, ec);
    if (ec) return;
    keep_for_programs("XDG_CACHE_HOME");
    g_setenv("XDG_CACHE_HOME", cache_dir->c_str(), TRUE);
}

void GtkEngine::confine_web_processes(const std::filesystem::path& mark_file) {
    if (!sandbox_probe_) return;
    SandboxLaunchMark mark(mark_file);
    const SandboxDecision decision = sandbox_verdict(sandbox_probe_->finish(), sandbox_probe_->tools(), mark);
    sandbox_probe_.reset();
    if (!decision.enabled) {
        // The app runs as it did before the sandbox; the user learns why once.
        std::fprintf(stderr, "%s\n", decision.notice.c_str());
        std::fflush(stderr);
        return;
    }
    // No more of the user's files go in than the engine binds itself (the
    // user's cache folder, the data manager's media keys): the features
    // need none. Downloads are written by the network process and a print
    // to a file lands outside the sandbox too (the window tests print into a
    // folder the page's process cannot see), the spelling dictionaries are
    // read by this process, and the accessibility bus comes in through the
    // engine's own proxy. So the page's process sees none of the app's
    // settings, cookies or downloads.
    webkit_web_context_set_sandbox_enabled(context_.get(), TRUE);
    // Cleared once the first sandboxed web process runs.
    launch_mark_ = std::move(mark);
}

void GtkEngine::on_first_commit(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* engine = static_cast<GtkEngine*>(self);
    if (event != WEBKIT_LOAD_COMMITTED || !engine->launch_mark_) return;
    // A page committed: its web process runs, sandboxed.
    engine->launch_mark_->clear();
    engine->launch_mark_.reset();
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_first_commit), self);
}

namespace {

class SourceTimer final : public Timer {
public:
    SourceTimer(std::chrono::milliseconds delay, std::function<void()> fire) : fire_(std::move(fire)) {
        id_ = g_timeout_add(static_cast<guint>(delay.count()), on_fire, this);
    }
    ~SourceTimer() override {
        if (id_ != 0) g_source_remove(id_);
    }

private:
    static gboolean on_fire(gpointer self) {
        auto* timer = static_cast<SourceTimer*>(self);
        timer->id_ = 0;
        // The call may drop this timer: nothing of it is touched afterwards.
        auto fire = std::move(timer->fire_);
        fire();
        return G_SOURCE_REMOVE;
    }

    guint id_ = 0;
    std::function<void()> fire_;
};

}  // namespace

std::unique_ptr<Timer> GtkEngine::start_timer(std::chrono::milliseconds delay, std::function<void()> fire) {
    return std::make_unique<SourceTimer>(delay, std::move(fire));
}

void GtkEngine::on_network_changed(GNetworkMonitor* monitor, gboolean, gpointer self) {
    static_cast<GtkEngine*>(self)->host_->network_changed(g_network_monitor_get_network_available(monitor));
}

Result<int> GtkEngine::run(Host& host) {
    host_ = &host;
    setup_ = host.backend_setup();
    keep_caches_in(setup_.cache_dir);
    // Before the engine's network process starts, which reads it once. The
    // programs the app hands things to get the user's own value.
    if (!setup_.negotiate_origins.empty()) {
        keep_for_programs(kNegotiateTrustVariable);
        trust_negotiate(setup_.negotiate_origins);
    }
    // The sandbox's trial runs while the toolkit starts; its answer is needed
    // only when the web context is made.
    sandbox_probe_ = std::make_unique<SandboxProbe>(SandboxTools{});
    if (setup_.cache_dir && !setup_.spelling_languages.empty())
        provider_ordering_ = std::make_unique<ProviderOrdering>(*setup_.cache_dir / "enchant", setup_.spelling_languages);
    auto started = start_toolkit();
    auto context = started ? create_web_context() : Result<void>();
    // Done with, or no longer needed: a failed start ends the program
    // without unwinding, and the trial must not outlive it.
    sandbox_probe_.reset();
    if (!started) return fail(started.error());
    if (!context) return fail(context.error());

    // Not unique and without an application id, as the manifest asks:
    // nothing is exported on the session bus. The shell keeps one app per
    // profile by its own lock, before the toolkit starts.
    application_ = adopt(gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE));
    add_menu_action(application_.get(), host);
    g_signal_connect(application_.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                         auto* engine = static_cast<GtkEngine*>(self);
                         // The app decides when it ends, not the count of windows.
                         g_application_hold(G_APPLICATION(engine->application_.get()));
                         engine->host_->ready();
                     }),
                     this);
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    host.network_changed(g_network_monitor_get_network_available(monitor));
    const gulong watch = g_signal_connect(monitor, "network-changed", G_CALLBACK(on_network_changed), this);
    desktop_ = std::make_unique<DesktopWatch>(host);
    // Asked for before the loop runs, served from it: the shell holds what
    // comes before its windows are there.
    if (setup_.desktop_activatable)
        application_service_ = std::make_unique<ApplicationService>(
            setup_.identifier,
            ApplicationCalls{[&host](const Activation& activation) { host.activate(activation); },
                             [&host](const std::vector<std::string>& uris, const Activation& activation) {
                                 host.open_uris(uris, activation);
                             },
                             [&host](std::string_view action, const Activation& activation) {
                                 host.activate_action(action, activation);
                             }});
    if (!quit_requested_) g_application_run(G_APPLICATION(application_.get()), 0, nullptr);
    application_service_.reset();
    desktop_.reset();
    g_signal_handler_disconnect(monitor, watch);
    return exit_status_;
}

Result<std::unique_ptr<Window>> GtkEngine::create_window(const WindowSetup& setup, Window* opener) {
    if (!application_) return fail("the toolkit is not running");
    auto* related = dynamic_cast<WebWindow*>(opener);
    if (opener != nullptr && related == nullptr) return fail("the opener is not a window of this toolkit");
    auto window = std::make_unique<WebWindow>(setup, context_.get(), application_.get(), related);
    if (setup.shows_menu && menu_) window->put_menu(G_MENU_MODEL(menu_.get()));
    if (launch_mark_) g_signal_connect(window->view(), "load-changed", G_CALLBACK(on_first_commit), this);
    return std::unique_ptr<Window>(std::move(window));
}

void GtkEngine::set_color_scheme(ColorScheme scheme) {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) return;
    // The toolkit's own value, before any preference of the desktop's took its place.
    if (!own_prefers_dark_) {
        gboolean own = FALSE;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &own, nullptr);
        own_prefers_dark_ = own != FALSE;
    }
    const bool dark = scheme == ColorScheme::NoPreference ? *own_prefers_dark_ : scheme == ColorScheme::Dark;
    // The web views follow this setting for prefers-color-scheme.
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

GtkEngine::~GtkEngine() {
    if (spelling_idle_ != 0) g_source_remove(spelling_idle_);
}

void GtkEngine::set_menu(const Menu& menu) {
    menu_ = menu_model(menu);
    if (!application_) return;
    for (GList* it = gtk_application_get_windows(application_.get()); it != nullptr; it = it->next)
        if (WebWindow* window = WebWindow::of(GTK_WINDOW(it->data)); window != nullptr && window->shows_menu())
            window->put_menu(G_MENU_MODEL(menu_.get()));
}

void GtkEngine::start_spell_checking(const std::vector<std::string>& languages) {
    // Loading the dictionaries holds the loop; it waits until the input that
    // asked for it has been handled and drawn.
    if (spelling_idle_ != 0) return;
    spelling_ = languages;
    spelling_idle_ = g_idle_add_full(
        G_PRIORITY_LOW,
        +[](gpointer self) -> gboolean {
            auto* engine = static_cast<GtkEngine*>(self);
            engine->spelling_idle_ = 0;
            // The broker is made here, off the way to the first page.
            if (engine->provider_ordering_) engine->provider_ordering_->apply(engine->context_.get());
            engine->provider_ordering_.reset();
            check_spelling(engine->context_.get(), engine->spelling_);
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void GtkEngine::show_launcher(const LauncherState& state) {
    // Docks match the entry by the desktop entry's id: the app's identifier.
    if (!launcher_) launcher_ = std::make_unique<LauncherEntry>(setup_.identifier);
    launcher_->show(state);
}

Result<void> GtkEngine::become_default_handler(const std::string& scheme) {
    return set_default_for_scheme(setup_.identifier + ".desktop", scheme);
}

LoginStore* GtkEngine::login_store() {
    // The keyring is reached only once a login form asks for it.
    if (!keyring_) keyring_ = std::make_unique<Keyring>(setup_.identifier + ".Login", setup_.identifier + ".SignIn");
    return keyring_.get();
}

void GtkEngine::quit(int status) {
    exit_status_ = status;
    quit_requested_ = true;
    if (application_) g_application_quit(G_APPLICATION(application_.get()));
}

}  // namespace shell::gtk

namespace shell {

std::unique_ptr<Engine> make_platform_engine() { return std::make_unique<gtk::GtkEngine>(); }

}  // namespace shell
