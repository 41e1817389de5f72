// The GTK 3 + WebKitGTK 4.1 backend of the shell: one GtkWindow per window
// entry, each holding a menu bar slot and a WebKitWebView; the built-in origin
// as a custom URI scheme; the command bridge in an isolated script world.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app.h"
#include "shell/builtin_origin.h"
#include "shell/downloads.h"
#include "shell/engine.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/page_requests.h"

namespace shell::gtk {

// The injected scripts, compiled in from page_api.js and bridge_world.js.
extern const std::string_view page_api_js;
extern const std::string_view bridge_world_js;

namespace {

constexpr const char* kBridgeWorld = "shell-bridge";

struct UserScriptUnref {
    void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;
constexpr const char* kBridgeHandler = "shell";

class GtkEngine;

class GtkWebWindow final : public Window {
public:
    GtkWebWindow(GtkEngine& engine, const WindowConfig& config, WebKitWebContext* context);
    ~GtkWebWindow() override;

    const std::string& label() const override { return label_; }
    void eval(std::string_view script) override {
        webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }
    std::string title() const override {
        const char* t = gtk_window_get_title(window());
        return t ? t : "";
    }
    Size inner_size() const override {
        int w = 0, h = 0;
        gtk_window_get_size(window(), &w, &h);
        return {w, h};
    }
    Size outer_size() const override {
        GdkWindow* gdk = gtk_widget_get_window(widget_);
        if (gdk == nullptr) return inner_size();
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gdk, &frame);
        const int scale = gtk_widget_get_scale_factor(widget_);
        return {frame.width / scale, frame.height / scale};
    }
    Position inner_position() const override {
        GdkWindow* gdk = gtk_widget_get_window(widget_);
        int x = 0, y = 0;
        if (gdk != nullptr) gdk_window_get_origin(gdk, &x, &y);
        return {x, y};
    }
    Position outer_position() const override {
        int x = 0, y = 0;
        gtk_window_get_position(window(), &x, &y);
        return {x, y};
    }
    double scale_factor() const override { return gtk_widget_get_scale_factor(widget_); }
    bool is_maximized() const override { return gtk_window_is_maximized(window()); }
    bool is_minimized() const override { return has_state(GDK_WINDOW_STATE_ICONIFIED); }
    bool is_fullscreen() const override { return has_state(GDK_WINDOW_STATE_FULLSCREEN); }
    bool is_focused() const override { return gtk_window_is_active(window()); }
    bool is_decorated() const override { return gtk_window_get_decorated(window()); }
    bool is_resizable() const override { return gtk_window_get_resizable(window()); }
    bool is_visible() const override { return gtk_widget_get_visible(widget_); }

    void toggle_maximize() override {
        if (is_maximized()) gtk_window_unmaximize(window());
        else gtk_window_maximize(window());
    }
    void set_title(std::string_view title) override { gtk_window_set_title(window(), std::string(title).c_str()); }
    void set_size(Size size) override { gtk_window_resize(window(), size.width, size.height); }
    void hide() override { gtk_widget_hide(widget_); }
    void close() override { gtk_window_close(window()); }

    void set_menu_bar(GtkWidget* bar);
    void load(const std::string& uri) { webkit_web_view_load_uri(view_, uri.c_str()); }
    void show(bool focus);

private:
    GtkWindow* window() const { return GTK_WINDOW(widget_); }
    bool has_state(GdkWindowState state) const {
        GdkWindow* gdk = gtk_widget_get_window(widget_);
        return gdk != nullptr && (gdk_window_get_state(gdk) & state) != 0;
    }

    static void on_destroy(GtkWidget*, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
    // Hands a web or mail address to the user's default browser or mail program.
    void open_externally(const char* uri);
    static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);

    GtkEngine& engine_;
    std::string label_;
    GtkWidget* widget_ = nullptr;  // owned by GTK's list of toplevels until destroyed
    GtkWidget* box_ = nullptr;
    GtkWidget* menu_bar_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GObjectPtr<WebKitUserContentManager> content_;
    // Whether the document committed last lies on the built-in origin. Decided
    // at commit, not from webkit_web_view_get_uri(), which already names the
    // next address while the previous page still runs.
    bool committed_local_ = false;
    // The serialised origin of that document, for permission requests.
    std::string committed_origin_ = "null";
};

class GtkEngine final : public Engine {
public:
    Result<int> run(App& app) override;
    Window* window(std::string_view label) override {
        for (auto& w : windows_)
            if (w->label() == label) return w.get();
        return nullptr;
    }
    Result<void> set_menu(const Menu& menu) override;
    void exit(int status) override {
        exit_status_ = status;
        if (running_) gtk_main_quit();
    }

    App& app() { return *app_; }
    void window_destroyed(GtkWebWindow* window);

private:
    static gboolean on_ready(gpointer self);
    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
    static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer self);

    GtkWidget* build_menu_bar(const Menu& menu);

    App* app_ = nullptr;
    GObjectPtr<WebKitWebContext> context_;
    std::vector<std::unique_ptr<GtkWebWindow>> windows_;
    int exit_status_ = 0;
    bool running_ = false;
};

// ---- window -------------------------------------------------------------

GtkWebWindow::GtkWebWindow(GtkEngine& engine, const WindowConfig& config, WebKitWebContext* context)
    : engine_(engine), label_(config.label) {
    const Manifest& manifest = engine.app().manifest();

    content_ = adopt(webkit_user_content_manager_new());
    if (manifest.with_global_api) {
        const std::string pattern = builtin_origin() + "/*";
        const char* allow[] = {pattern.c_str(), nullptr};
        webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), kBridgeHandler,
                                                                               kBridgeWorld);
        g_signal_connect(content_.get(), "script-message-with-reply-received::shell", G_CALLBACK(on_script_message),
                         this);
        // Both scripts go into the top frame of built-in-origin documents only:
        // no other page ever holds a script that can talk to the handler.
        UserScriptPtr bridge(webkit_user_script_new_for_world(
            std::string(bridge_world_js).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, allow, nullptr));
        UserScriptPtr api(webkit_user_script_new(std::string(page_api_js).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
        webkit_user_content_manager_add_script(content_.get(), bridge.get());
        webkit_user_content_manager_add_script(content_.get(), api.get());
    }

    auto settings = adopt(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings.get(), config.devtools);
    webkit_settings_set_enable_javascript(settings.get(), TRUE);
    // Pages must not reach the user's files through file:// addresses.
    webkit_settings_set_allow_file_access_from_file_urls(settings.get(), FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings.get(), FALSE);

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         content_.get(), "settings", settings.get(), nullptr));
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);

    widget_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = window();
    gtk_window_set_title(w, std::string(config.title).c_str());
    gtk_window_set_default_size(w, static_cast<int>(config.width), static_cast<int>(config.height));
    GdkGeometry hints{};
    int mask = 0;
    if (config.min_width || config.min_height) {
        hints.min_width = static_cast<int>(config.min_width.value_or(0));
        hints.min_height = static_cast<int>(config.min_height.value_or(0));
        mask |= GDK_HINT_MIN_SIZE;
    }
    if (config.max_width || config.max_height) {
        hints.max_width = static_cast<int>(config.max_width.value_or(G_MAXINT));
        hints.max_height = static_cast<int>(config.max_height.value_or(G_MAXINT));
        mask |= GDK_HINT_MAX_SIZE;
    }
    if (mask != 0) gtk_window_set_geometry_hints(w, nullptr, &hints, static_cast<GdkWindowHints>(mask));
    if (config.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(w, config.resizable);
    gtk_window_set_decorated(w, config.decorations);
    gtk_window_set_deletable(w, config.closable);
    gtk_window_set_keep_above(w, config.always_on_top);
    gtk_window_set_keep_below(w, config.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(w, config.skip_taskbar);
    gtk_window_set_accept_focus(w, config.focus);

    const Icon& icon = manifest.window_icon;
    if (icon.width > 0 && icon.rgba.size() == std::size_t{icon.width} * icon.height * 4) {
        GBytesPtr bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
        auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                      static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                      static_cast<int>(icon.width * 4)));
        gtk_window_set_icon(w, pixbuf.get());
    }

    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_end(GTK_BOX(box_), GTK_WIDGET(view_), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(widget_), box_);
    g_signal_connect(widget_, "destroy", G_CALLBACK(on_destroy), this);
}

GtkWebWindow::~GtkWebWindow() {
    // The web view and its content manager may outlive this object by a moment
    // while the toplevel is being destroyed; none of their signals may reach it.
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(content_.get(), this);
    if (widget_ != nullptr) {
        g_signal_handlers_disconnect_by_data(widget_, this);
        gtk_widget_destroy(widget_);
    }
}

void GtkWebWindow::set_menu_bar(GtkWidget* bar) {
    if (menu_bar_ != nullptr) gtk_widget_destroy(menu_bar_);
    menu_bar_ = bar;
    gtk_box_pack_start(GTK_BOX(box_), bar, FALSE, FALSE, 0);
    gtk_widget_show_all(bar);
}

void GtkWebWindow::show(bool focus) {
    gtk_widget_show_all(widget_);
    if (focus) gtk_window_present(window());
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void GtkWebWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<GtkWebWindow*>(self);
    window->widget_ = nullptr;
    window->engine_.window_destroyed(window);  // deletes the window
}

void GtkWebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(view);
    auto* window = static_cast<GtkWebWindow*>(self);
    window->committed_local_ = uri != nullptr && is_builtin_document(uri);
    window->committed_origin_ = uri != nullptr ? origin_of(uri) : "null";
}

// A page's request for a new window (target="_blank", window.open): web and
// mail addresses go to the user's default browser or mail program, anything
// else is dropped. Returning no view means WebKit opens no second window.
GtkWidget* GtkWebWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    auto* window = static_cast<GtkWebWindow*>(self);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri == nullptr || window->widget_ == nullptr) return nullptr;
    window->open_externally(uri);
    return nullptr;
}

void GtkWebWindow::open_externally(const char* uri) {
    if (auto target = external_link_target(uri)) {
        // A failure (no handler installed) has nowhere to go: the app keeps no log.
        GError* raw_error = nullptr;
        gtk_show_uri_on_window(window(), target->c_str(), GDK_CURRENT_TIME, &raw_error);
        GErrorPtr error(raw_error);
    }
}

// Notifications, location and camera or microphone are the app's decision,
// made on the top document's committed origin: WebKit itself refuses such
// requests from frames of another origin (a window test holds it to that).
// Other requests get WebKit's own answer: refused, pointer lock aside.
gboolean GtkWebWindow::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) {
    auto* window = static_cast<GtkWebWindow*>(self);
    PermissionKind kind;
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) kind = PermissionKind::Notifications;
    else if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) kind = PermissionKind::Geolocation;
    else if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) kind = PermissionKind::UserMedia;
    else return FALSE;
    if (window->engine_.app().decide_permission({kind, window->committed_origin_}))
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    return TRUE;
}

gboolean GtkWebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer self) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* window = static_cast<GtkWebWindow*>(self);
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
        if (uri == nullptr) return FALSE;
        if (!may_navigate_to(window->committed_local_, uri)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // A mailto link in the page would otherwise unload the mail interface
        // for an address the web view cannot show: hand it to the user's mail
        // program instead, when the user clicked it.
        if (g_ascii_strncasecmp(uri, "mailto:", 7) != 0) return FALSE;
        if (webkit_navigation_action_is_user_gesture(action)) window->open_externally(uri);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const bool main_resource = webkit_response_policy_decision_is_main_frame_main_resource(response_decision);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
    const char* uri = webkit_uri_response_get_uri(response);

    // A remote page may frame the built-in page; only the top document of a
    // window may be one of ours.
    if (!main_resource && uri != nullptr && g_str_has_prefix(uri, (std::string(kBuiltinScheme) + ":").c_str())) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (main_resource) {
        SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
        const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
        const bool attachment = disposition != nullptr && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
        if (attachment || !webkit_response_policy_decision_is_mime_type_supported(response_decision)) {
            webkit_policy_decision_download(decision);
            return TRUE;
        }
    }
    return FALSE;
}

gboolean GtkWebWindow::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                         gpointer self) {
    auto* window = static_cast<GtkWebWindow*>(self);
    using nlohmann::json;
    json answer = {{"id", nullptr}, {"ok", false}};

    if (!jsc_value_is_string(value)) return TRUE;  // not from our bridge script: answered with undefined
    GCharPtr text(jsc_value_to_string(value));
    json message = json::parse(text.get(), nullptr, false);
    if (message.is_discarded() || !message.is_object() || !message.contains("name") ||
        !message["name"].is_string())
        return TRUE;
    answer["id"] = message.value("id", json());

    Invocation call;
    call.command = message["name"].get<std::string>();
    const json args = message.value("args", json::object());
    call.args = args.is_null() ? json::object() : args;

    Caller caller{window->label_, window->committed_local_};
    CommandReply result = call.args.is_object()
                              ? window->engine_.app().dispatch(caller, call)
                              : CommandReply(fail("invalid args for command " + call.command +
                                                  ": expected an object of named arguments"));
    if (result) {
        answer["ok"] = true;
        answer["value"] = std::move(result.value());
    } else {
        answer["error"] = result.error();
    }
    const std::string out = answer.dump(-1, ' ', false, json::error_handler_t::replace);
    auto reply_value = adopt(jsc_value_new_string(jsc_value_get_context(value), out.c_str()));
    webkit_script_message_reply_return_value(reply, reply_value.get());
    return TRUE;
}

// ---- engine -------------------------------------------------------------

Result<int> GtkEngine::run(App& app) {
    app_ = &app;
    // The window's class (WM_CLASS on X11, the app id on Wayland) is the
    // package name, which the installed desktop entry carries as its
    // StartupWMClass: desktops then show the window under the launcher's icon.
    // The identifier is deliberately not the toolkit's application id (a
    // manifest switch that stays off). GTK takes the class part only from its
    // own option (its default capitalises the first letter); the user's
    // command line is not passed on.
    const std::string class_name(app.manifest().package_name);
    g_set_prgname(class_name.c_str());
    g_set_application_name(std::string(app.manifest().product_name).c_str());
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

    auto data_dir = app.path().app_data_dir();
    if (!data_dir) return fail(data_dir.error());
    auto cache_dir = app.path().app_cache_dir();
    if (!cache_dir) return fail(cache_dir.error());
    auto manager = adopt(webkit_website_data_manager_new("base-data-directory", data_dir->c_str(),
                                                         "base-cache-directory", cache_dir->c_str(), nullptr));
    context_ = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    // Cookies outlive the process, so a user who logged in stays logged in.
    const std::string cookie_file = (*data_dir / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context_.get()),
                                                 cookie_file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    webkit_web_context_register_uri_scheme(context_.get(), std::string(kBuiltinScheme).c_str(), on_scheme_request,
                                           this, nullptr);
    g_signal_connect(context_.get(), "download-started", G_CALLBACK(on_download_started), this);

    g_idle_add(on_ready, this);
    running_ = true;
    gtk_main();
    running_ = false;
    windows_.clear();
    return exit_status_;
}

gboolean GtkEngine::on_ready(gpointer self) {
    auto* engine = static_cast<GtkEngine*>(self);
    App& app = engine->app();
    for (const WindowConfig& config : app.manifest().windows) {
        if (!config.create_at_start) continue;
        auto window = std::make_unique<GtkWebWindow>(*engine, config, engine->context_.get());
        GtkWebWindow& w = *window;
        engine->windows_.push_back(std::move(window));
        w.load(builtin_url(config.url));
        if (config.visible) w.show(config.focus);
        if (config.maximized) w.toggle_maximize();
    }
    if (auto setup = app.on_ready(); !setup) {
        std::fprintf(stderr, "Failed to setup app: %s\n", setup.error().c_str());
        engine->exit(101);
    }
    return G_SOURCE_REMOVE;
}

void GtkEngine::window_destroyed(GtkWebWindow* window) {
    std::erase_if(windows_, [&](const auto& w) { return w.get() == window; });
    if (windows_.empty() && running_) {
        app_->on_run_event(RunEvent::ExitRequested);
        exit(exit_status_);
    }
}

Result<void> GtkEngine::set_menu(const Menu& menu) {
    for (auto& w : windows_) w->set_menu_bar(build_menu_bar(menu));
    return {};
}

GtkWidget* GtkEngine::build_menu_bar(const Menu& menu) {
    GtkWidget* bar = gtk_menu_bar_new();
    for (const Submenu& sub : menu.submenus) {
        GtkWidget* top = gtk_menu_item_new_with_label(sub.title.c_str());
        GtkWidget* items = gtk_menu_new();
        for (const MenuEntry& entry : sub.entries) {
            GtkWidget* item = entry.separator ? gtk_separator_menu_item_new()
                                              : gtk_menu_item_new_with_label(entry.text.c_str());
            if (!entry.separator) {
                g_object_set_data_full(G_OBJECT(item), "shell-menu-id", g_strdup(entry.id.c_str()), g_free);
                g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer self) {
                                     const char* id = static_cast<const char*>(
                                         g_object_get_data(G_OBJECT(item), "shell-menu-id"));
                                     static_cast<GtkEngine*>(self)->app().on_menu_event(MenuEvent{id});
                                 }),
                                 this);
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(items), item);
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), items);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    }
    return bar;
}

void GtkEngine::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* engine = static_cast<GtkEngine*>(self);
    std::optional<ServedFile> file;
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (uri != nullptr && is_builtin_document(uri))
        file = serve_embedded(engine->app().manifest().files, builtin_document_path(uri));
    const int status = file ? 200 : 404;
    if (!file) file = ServedFile{"text/plain", "Not Found"};
    auto* body = new std::string(std::move(file->body));
    GBytesPtr bytes(g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer b) { delete static_cast<std::string*>(b); }, body));
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_status(response.get(), status, status == 200 ? "OK" : "Not Found");
    webkit_uri_scheme_response_set_content_type(response.get(), file->content_type.c_str());
    // Page script sees the type among the response's headers too; nothing else
    // is sent (no content security policy, no extra headers).
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", file->content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void GtkEngine::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), self);
}

// WebKit's own choice fails the download and removes the existing file when
// the name is taken; claiming a free name ourselves keeps every file safe.
gboolean GtkEngine::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer self) {
    auto* engine = static_cast<GtkEngine*>(self);
    auto dir = engine->app().path().download_dir();
    if (!dir) {
        webkit_download_cancel(download);
        return TRUE;
    }
    auto path = claim_download_path(*dir, suggested ? suggested : "");
    if (!path) {
        webkit_download_cancel(download);
        return TRUE;
    }
    GCharPtr uri(g_filename_to_uri(path->c_str(), nullptr, nullptr));
    // The claimed file is ours and empty: writing over it is safe.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri.get());
    // A download that fails before writing anything leaves no empty file behind.
    g_signal_connect_data(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError*, gpointer claimed) {
                              remove_if_empty(*static_cast<std::filesystem::path*>(claimed));
                          }),
                          new std::filesystem::path(*path),
                          [](gpointer claimed, GClosure*) { delete static_cast<std::filesystem::path*>(claimed); },
                          GConnectFlags(0));
    return TRUE;
}

}  // namespace

}  // namespace shell::gtk

namespace shell {

std::unique_ptr<Engine> make_platform_engine() { return std::make_unique<gtk::GtkEngine>(); }

}  // namespace shell
