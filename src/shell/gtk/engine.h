// The GTK 3 + WebKitGTK 4.1 engine: a GtkApplication for the event loop and
// the menu's action, one WebKitWebContext for every window's web data, the
// built-in origin as a custom URI scheme, and downloads.
#pragma once

#include <filesystem>
#include <optional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/backend.h"
#include "shell/gtk/keyring.h"
#include "shell/gtk/caret.h"
#include "shell/gtk/desktop_watch.h"
#include "shell/gtk/launcher.h"
#include "shell/gtk/spelling.h"
#include "shell/linux/application_service.h"
#include "shell/linux/glib_ptr.h"
#include "shell/linux/sandbox_probe.h"

namespace shell::gtk {

class GtkEngine final : public Engine {
public:
    ~GtkEngine() override;
    Result<int> run(Host& host) override;
    Result<std::unique_ptr<Window>> create_window(const WindowSetup& setup, Window* opener) override;
    void quit(int status) override;
    std::unique_ptr<Timer> start_timer(std::chrono::milliseconds delay, std::function<void()> fire) override;
    void set_menu(const Menu& menu) override;
    // An idle user's caret stops blinking after the desktop's blink timeout.
    std::optional<std::chrono::milliseconds> idle_after() override { return SteadyCaret::blink_timeout(); }
    void set_user_idle(bool idle) override { caret_.set(idle); }
    std::vector<std::string> user_languages() override { return locale_names(); }
    std::vector<std::string> spelling_dictionaries() override { return installed_languages(); }
    void start_spell_checking(const std::vector<std::string>& languages) override;
    void show_launcher(const LauncherState& state) override;
    LoginStore* login_store() override;
    Result<void> become_default_handler(const std::string& scheme) override;
    void set_color_scheme(ColorScheme scheme) override;

private:
    Result<void> start_toolkit();
    Result<void> create_web_context();
    // Turns the web process sandbox on as the shell's verdict says, from the
    // trial and the last start's mark (`mark_file`).
    void confine_web_processes(const std::filesystem::path& mark_file);
    static void on_first_commit(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    // The engine's processes (and this one) keep their caches in the app's own folder.
    void keep_caches_in(const Result<std::filesystem::path>& cache_dir);
    static void on_network_changed(GNetworkMonitor* monitor, gboolean available, gpointer self);

    Host* host_ = nullptr;
    BackendSetup setup_;
    GObjectPtr<GMenu> menu_;  // the application menu, once the shell has given it
    GObjectPtr<GtkApplication> application_;
    GObjectPtr<WebKitWebContext> context_;
    SteadyCaret caret_;
    std::unique_ptr<LauncherEntry> launcher_;
    std::unique_ptr<Keyring> keyring_;
    int exit_status_ = 0;
    bool quit_requested_ = false;
    guint spelling_idle_ = 0;
    // The spelling library's ordering, in force until the engine's broker is made.
    std::unique_ptr<ProviderOrdering> provider_ordering_;
    std::vector<std::string> spelling_;  // the dictionaries' load, waiting for the loop to be idle
    std::unique_ptr<SandboxProbe> sandbox_probe_;  // tried while the toolkit starts
    // Left on disk while the first sandboxed web process launches.
    std::optional<SandboxLaunchMark> launch_mark_;
    std::unique_ptr<DesktopWatch> desktop_;  // while the event loop runs
    std::unique_ptr<ApplicationService> application_service_;  // while the event loop runs
    std::optional<bool> own_prefers_dark_;    // the toolkit's setting before the desktop's preference
};

}  // namespace shell::gtk
