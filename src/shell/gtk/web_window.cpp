#include "shell/gtk/web_window.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "shell/builtin_origin.h"
#include "shell/gtk/closing.h"
#include "shell/gtk/context_menu.h"
#include "shell/gtk/desktop_open.h"
#include "shell/gtk/keys.h"
#include "shell/gtk/menu_bar.h"
#include "shell/gtk/page_dialogs.h"
#include "shell/gtk/printing.h"
#include "shell/gtk/question.h"
#include "shell/linux/client_certificates.h"

namespace shell::gtk {

// The injected scripts, compiled in from page_api.js and bridge_world.js.
extern const std::string_view page_api_js;
extern const std::string_view bridge_world_js;

namespace {

constexpr const char* kBridgeWorld = "shell-bridge";
constexpr const char* kBridgeHandler = "shell";
constexpr const char* kWindowKey = "shell-window";  // the web view's Window
constexpr const char* kToplevelKey = "shell-web-window";  // the toplevel's WebWindow


// Whether the server ended the handshake over the user's certificate: it
// wants one (TLS 1.3's certificate_required), or refused the one given. The
// TLS library reports an alert it received as a miscellaneous error in its
// own words ("Peer sent fatal TLS alert: " and the alert's name); a server
// only speaks of certificates in an alert about the client's.
bool refused_client_certificate(const GError* error) {
    if (g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_CERTIFICATE_REQUIRED)) return true;
    if (!g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_MISC)) return false;
    constexpr std::string_view kAlert = "Peer sent fatal TLS alert: ";
    std::string_view message = error->message != nullptr ? error->message : "";
    if (!message.starts_with(kAlert)) return false;
    message.remove_prefix(kAlert.size());
    for (std::string_view alert : {"Certificate is required", "Certificate is bad", "Certificate is not supported",
                                   "Certificate was revoked", "Certificate is expired", "Unknown certificate",
                                   "CA is unknown"})
        if (message == alert) return true;
    return false;
}

// The user's terms for the engine's error codes.
LoadFailure::Kind failure_kind(const GError* error) {
    using Kind = LoadFailure::Kind;
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return Kind::Cancelled;
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT))
        return Kind::RefusedPort;
    if (error->domain == G_RESOLVER_ERROR) return Kind::NameNotFound;
    if (error->domain == G_TLS_ERROR) {
        if (refused_client_certificate(error)) return Kind::ClientCertificate;
        return error->code == G_TLS_ERROR_BAD_CERTIFICATE ? Kind::Certificate : Kind::Unreachable;
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_TIMED_OUT:
                return Kind::TimedOut;
            case G_IO_ERROR_CONNECTION_REFUSED:
            case G_IO_ERROR_HOST_UNREACHABLE:
            case G_IO_ERROR_NETWORK_UNREACHABLE:
            case G_IO_ERROR_CONNECTION_CLOSED:
            case G_IO_ERROR_PARTIAL_INPUT:  // closed before any answer
            case G_IO_ERROR_NOT_CONNECTED:
            case G_IO_ERROR_PROXY_FAILED:
                return Kind::Unreachable;
            default:
                break;
        }
    }
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT)) return Kind::Unreachable;
    return Kind::Unshowable;
}

// Whether the machine offers a GPU render node. Without one WebKit composites
// its pages with a software OpenGL, which compiles shaders on the web
// process's main thread before the first frame and holds some 45 MiB more
// than painting without compositing; with one, WebKit's own choice stays.
bool has_gpu_render_node() {
    std::error_code error;
    std::filesystem::directory_iterator it("/dev/dri", error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        if (it->path().filename().string().starts_with("renderD")) return true;
    return false;
}

// Places `window` (not shown yet, at its default size) over the middle of
// `parent`, kept off the screen's top and left edges.
void center_on(GtkWindow* window, GtkWindow* parent) {
    int x = 0, y = 0, parent_width = 0, parent_height = 0, width = 0, height = 0;
    gtk_window_get_position(parent, &x, &y);
    gtk_window_get_size(parent, &parent_width, &parent_height);
    gtk_window_get_default_size(window, &width, &height);
    gtk_window_set_position(window, GTK_WIN_POS_NONE);
    gtk_window_move(window, std::max(0, x + (parent_width - width) / 2), std::max(0, y + (parent_height - height) / 2));
}

const char* uri_of(WebKitURIRequest* request) {
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    return uri != nullptr ? uri : "";
}

}  // namespace

WebWindow::WebWindow(const WindowSetup& setup, WebKitWebContext* context, GtkApplication* application,
                     WebWindow* opener)
    : Window(setup.seed), shows_menu_(setup.shows_menu), dialog_wording_(setup.dialog_wording) {
    const WindowConfig& config = setup.config;
    build_view(setup, context, opener);

    widget_ = gtk_application_window_new(application);
    // The application menu is this window's own bar (below), on every desktop.
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(widget_), FALSE);
    g_object_set_data(G_OBJECT(widget_), kToplevelKey, this);
    apply(config, setup.icon);
    g_signal_connect(widget_, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         static_cast<WebWindow*>(self)->focused();
                         return FALSE;
                     }),
                     this);
    if (opener != nullptr && config.center) center_on(window(), opener->window());
    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Which of the two is shown is up to the hold of the first page alone.
    cover_ = gtk_drawing_area_new();
    gtk_widget_set_no_show_all(cover_, TRUE);
    g_signal_connect(cover_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer self) -> gboolean {
                         const Rgb& c = static_cast<WebWindow*>(self)->cover_colour_;
                         cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
                         cairo_paint(cr);
                         return TRUE;
                     }),
                     this);
    gtk_box_pack_end(GTK_BOX(box_), cover_, TRUE, TRUE, 0);
    // Behind the view too: a view just shown is transparent until the web
    // process sends its first frame, which on a busy machine takes a while.
    g_signal_connect(box_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer self) -> gboolean {
                         auto* window = static_cast<WebWindow*>(self);
                         if (!window->own_background_) return FALSE;
                         GtkAllocation box{};
                         GtkAllocation view{};
                         gtk_widget_get_allocation(window->box_, &box);
                         gtk_widget_get_allocation(GTK_WIDGET(window->view_), &view);
                         const Rgb& c = window->cover_colour_;
                         cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
                         cairo_rectangle(cr, view.x - box.x, view.y - box.y, view.width, view.height);
                         cairo_fill(cr);
                         return FALSE;  // the children are drawn over it
                     }),
                     this);
    gtk_widget_set_no_show_all(GTK_WIDGET(view_), TRUE);
    gtk_widget_show(GTK_WIDGET(view_));
    gtk_box_pack_end(GTK_BOX(box_), GTK_WIDGET(view_), TRUE, TRUE, 0);
    find_bar_ = std::make_unique<FindBar>(view_, setup.find_wording);
    gtk_box_pack_end(GTK_BOX(box_), find_bar_->widget(), FALSE, FALSE, 0);  // above the page
    // The window's own keys: those the page leaves (it may keep Ctrl+F for a
    // search of its own, as in a browser), and those typed in the find bar.
    // Taking keys from the web view before its page has seen them would lose
    // the page's next key once the focus comes back.
    g_signal_connect_after(view_, "key-press-event", G_CALLBACK(on_key_press), this);
    g_signal_connect(find_bar_->entry(), "key-press-event", G_CALLBACK(on_key_press), this);
    notices_ = std::make_unique<NoticeBar>(*this);
    gtk_box_pack_end(GTK_BOX(box_), notices_->widget(), FALSE, FALSE, 0);  // above the view, below the menu bar
    gtk_container_add(GTK_CONTAINER(widget_), box_);
    g_signal_connect(widget_, "destroy", G_CALLBACK(on_destroy), this);
    report_closing(*this, widget_, view_);
}

WebWindow::~WebWindow() {
    file_drag_.reset();
    sign_in_dialog_.reset();
    certificate_dialog_.reset();
    pin_dialog_.reset();
    if (sign_in_request_) {
        g_signal_handlers_disconnect_by_data(sign_in_request_.get(), this);
        webkit_authentication_request_cancel(sign_in_request_.get());
    }
    for (WebKitScriptDialog* dialog : dialogs_) webkit_script_dialog_unref(dialog);
    // They answer the page as dismissed, with nobody left to tell.
    for (GtkWidget* shown : std::exchange(shown_dialogs_, {})) {
        forget_script_dialog(shown);
        gtk_widget_destroy(shown);
    }
    g_cancellable_cancel(pending_.get());
    // The web view and its content manager may outlive this object by a moment
    // while the toplevel is being destroyed; none of their signals may reach it.
    g_object_set_data(G_OBJECT(view_), kWindowKey, nullptr);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_editor_state(view_), this);
    g_signal_handlers_disconnect_by_data(content_.get(), this);
    if (widget_ != nullptr) {
        g_object_set_data(G_OBJECT(widget_), kToplevelKey, nullptr);
        g_signal_handlers_disconnect_by_data(widget_, this);
        gtk_widget_destroy(widget_);
    }
}

Window* WebWindow::of(WebKitWebView* view) {
    return view != nullptr ? static_cast<Window*>(g_object_get_data(G_OBJECT(view), kWindowKey)) : nullptr;
}

void WebWindow::build_view(const WindowSetup& setup, WebKitWebContext* context, WebWindow* opener) {
    const WindowConfig& config = setup.config;
    content_ = adopt(webkit_user_content_manager_new());
    // A window a page opened never gets the bridge, whatever it shows.
    if (setup.bridge) {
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

    // The login script's own world: the page's scripts never see its
    // handler. Nothing is answered: the script's messages carry no question.
    const std::string login_handler(kLoginHandler), login_world(kLoginWorld);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), login_handler.c_str(),
                                                                           login_world.c_str());
    g_signal_connect(content_.get(), ("script-message-with-reply-received::" + login_handler).c_str(),
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply*,
                                    gpointer) -> gboolean {
                         pass_login_message(value);
                         return FALSE;
                     }),
                     nullptr);

    // The handler scripts' world, likewise: it passes on the page's
    // navigator.registerProtocolHandler() calls, which the window checks.
    const std::string handler_messages(kHandlerMessages), handler_world(kHandlerWorld);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), handler_messages.c_str(),
                                                                           handler_world.c_str());
    g_signal_connect(content_.get(), ("script-message-with-reply-received::" + handler_messages).c_str(),
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply*,
                                    gpointer) -> gboolean {
                         pass_handler_message(value);
                         return FALSE;
                     }),
                     nullptr);

    auto settings = adopt(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings.get(), config.devtools);
    webkit_settings_set_enable_javascript(settings.get(), TRUE);
    // Pages must not reach the user's files through file:// addresses.
    webkit_settings_set_allow_file_access_from_file_urls(settings.get(), FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings.get(), FALSE);
    static const bool gpu = has_gpu_render_node();
    if (!gpu) webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // A related view shares the opener's web process and session (cookies,
    // storage) and lets the opener's page reach it (window.opener).
    if (opener != nullptr)
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener->view_, "user-content-manager",
                                             content_.get(), "settings", settings.get(), nullptr));
    else
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                             content_.get(), "settings", settings.get(), nullptr));
    g_object_set_data(G_OBJECT(view_), kWindowKey, static_cast<Window*>(this));
    offer_only_what_works(view_);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(on_load_failed_with_tls_errors), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
    g_signal_connect(view_, "run-file-chooser", G_CALLBACK(on_file_chooser), this);
    g_signal_connect(view_, "run-color-chooser", G_CALLBACK(on_colour_chooser), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
    g_signal_connect(view_, "print", G_CALLBACK(on_print), this);
    g_signal_connect(view_, "authenticate", G_CALLBACK(on_authenticate), this);
    g_signal_connect(webkit_web_view_get_editor_state(view_), "changed", G_CALLBACK(on_editor_state_changed), this);
    // The page's title is read, never put on the window.
    g_signal_connect(view_, "notify::title", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer self) {
                         const char* title = webkit_web_view_get_title(view);
                         static_cast<WebWindow*>(self)->page_title_changed(title != nullptr ? title : "");
                     }),
                     this);
    notifications_ = std::make_unique<PageNotifications>(*this, view_);
    file_drag_ = std::make_unique<FileDrag>(*this, view_);
    // Seen before the web view handles them: the user's own clicks, taps and keys.
    auto on_input = +[](GtkWidget*, GdkEvent* event, gpointer self) -> gboolean {
        switch (gdk_event_get_event_type(event)) {
            case GDK_KEY_PRESS:
                static_cast<WebWindow*>(self)->user_input(types_text(&event->key));
                break;
            case GDK_TOUCH_END:  // a touch that ends is not taken back
            case GDK_TOUCH_CANCEL:
            case GDK_TOUCH_UPDATE:
                break;
            default:
                static_cast<WebWindow*>(self)->user_input();
                break;
        }
        return FALSE;
    };
    g_signal_connect(view_, "button-press-event", G_CALLBACK(on_input), this);
    g_signal_connect(view_, "key-press-event", G_CALLBACK(on_input), this);
    g_signal_connect(view_, "touch-event", G_CALLBACK(on_input), this);
}

void WebWindow::apply(const WindowConfig& config, const Icon& icon) {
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
    if (config.maximized) gtk_window_maximize(w);

    if (icon.width > 0 && icon.rgba.size() == std::size_t{icon.width} * icon.height * 4) {
        GBytesPtr bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
        auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                      static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                      static_cast<int>(icon.width * 4)));
        gtk_window_set_icon(w, pixbuf.get());
    }
}

void WebWindow::load_impl(const std::string& url) { webkit_web_view_load_uri(view_, url.c_str()); }

void WebWindow::add_page_script_impl(const PageScript& script) {
    remove_page_script_impl(script.world);
    const char* allow[] = {script.pattern.c_str(), nullptr};
    // No world's name: the page's own world.
    UserScriptPtr added(script.world.empty()
                            ? webkit_user_script_new(script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr)
                            : webkit_user_script_new_for_world(script.source.c_str(),
                                                               WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                               script.world.c_str(), allow, nullptr));
    webkit_user_content_manager_add_script(content_.get(), added.get());
    page_scripts_[script.world] = std::move(added);
}

void WebWindow::remove_page_script_impl(const std::string& world) {
    auto it = page_scripts_.find(world);
    if (it == page_scripts_.end()) return;
    webkit_user_content_manager_remove_script(content_.get(), it->second.get());
    page_scripts_.erase(it);
}

namespace {

// A call's answer on its way, until it comes back.
struct PageAnswer {
    GObjectPtr<GCancellable> cancellable;  // cancelled when the window goes
    std::function<void(bool)> answered;
};

}  // namespace

void WebWindow::call_page_function_impl(const PageCall& call, std::function<void(bool)> answered) {
    // The arguments go in as values, never as script text.
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    for (const auto& [name, value] : call.arguments)
        g_variant_dict_insert(&arguments, name.c_str(), "s", value.c_str());
    if (!answered) {
        webkit_web_view_call_async_javascript_function(view_, call.body.data(), static_cast<gssize>(call.body.size()),
                                                       g_variant_dict_end(&arguments), call.world.c_str(), nullptr,
                                                       nullptr, nullptr, nullptr);
        return;
    }
    auto* pending = new PageAnswer{retain(pending_.get()), std::move(answered)};
    auto finished = +[](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PageAnswer> pending(static_cast<PageAnswer*>(data));
        GError* raw_error = nullptr;
        GObjectPtr<JSCValue> value(
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &raw_error));
        GErrorPtr error(raw_error);
        if (g_cancellable_is_cancelled(pending->cancellable.get())) return;
        pending->answered(value && jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get()));
    };
    webkit_web_view_call_async_javascript_function(view_, call.body.data(), static_cast<gssize>(call.body.size()),
                                                   g_variant_dict_end(&arguments), call.world.c_str(), nullptr,
                                                   pending_.get(), finished, pending);
}

void WebWindow::reload_impl() { webkit_web_view_reload(view_); }

void WebWindow::show_impl(bool focus) {
    // Everything is shown the first time; later the window only comes back,
    // and what is hidden inside it stays hidden.
    if (gtk_widget_get_realized(widget_)) gtk_widget_show(widget_);
    else gtk_widget_show_all(widget_);
    if (focus) gtk_window_present(window());
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void WebWindow::hold_painting_impl(Rgb background) {
    // A hidden web view is not visible to WebKit either: its web process
    // paints nothing until the view is shown again.
    cover_colour_ = background;
    gtk_widget_hide(GTK_WIDGET(view_));
    gtk_widget_show(cover_);
    // Once shown, the view takes a moment to get its first frame from the web
    // process: in that moment it shows its own background, which would flash
    // light. The app's page has this one, until the shell clears it.
    const GdkRGBA colour{background.red / 255.0, background.green / 255.0, background.blue / 255.0, 1.0};
    webkit_web_view_set_background_color(view_, &colour);
    own_background_ = true;
}

void WebWindow::clear_background_impl() {
    const GdkRGBA white{1.0, 1.0, 1.0, 1.0};
    webkit_web_view_set_background_color(view_, &white);
    own_background_ = false;
}

void WebWindow::reveal_impl() {
    gtk_widget_hide(cover_);
    gtk_widget_show(GTK_WIDGET(view_));
    // The view could not take the focus while it was hidden.
    GtkWidget* focus = gtk_window_get_focus(window());
    if (focus == nullptr || focus == GTK_WIDGET(view_)) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

WebWindow* WebWindow::of(GtkWindow* toplevel) {
    return toplevel != nullptr ? static_cast<WebWindow*>(g_object_get_data(G_OBJECT(toplevel), kToplevelKey)) : nullptr;
}

void WebWindow::put_menu(GMenuModel* model) {
    if (menu_bar_ != nullptr) gtk_widget_destroy(menu_bar_);
    menu_bar_ = gtk_menu_bar_new_from_model(model);
    gtk_box_pack_start(GTK_BOX(box_), menu_bar_, FALSE, FALSE, 0);
    gtk_widget_show_all(menu_bar_);
}

std::string WebWindow::title_impl() const {
    const char* t = gtk_window_get_title(window());
    return t ? t : "";
}

Size WebWindow::inner_size_impl() const {
    int w = 0, h = 0;
    gtk_window_get_size(window(), &w, &h);
    return {w, h};
}

void WebWindow::set_title_impl(std::string_view title) { gtk_window_set_title(window(), std::string(title).c_str()); }
bool WebWindow::has_focus_impl() const { return widget_ != nullptr && gtk_window_is_active(window()); }
bool WebWindow::on_screen_impl() const {
    if (widget_ == nullptr || !gtk_widget_get_visible(widget_)) return false;
    GdkWindow* native = gtk_widget_get_window(widget_);
    return native != nullptr && (gdk_window_get_state(native) & GDK_WINDOW_STATE_ICONIFIED) == 0;
}
void WebWindow::request_attention_impl(bool wanted) {
    if (widget_ != nullptr) gtk_window_set_urgency_hint(window(), wanted);
}
void WebWindow::set_size_impl(Size size) { gtk_window_resize(window(), size.width, size.height); }
void WebWindow::hide_impl() { gtk_widget_hide(widget_); }
void WebWindow::close_impl() { gtk_window_close(window()); }


void WebWindow::open_externally_impl(const std::string& url) {
    if (!open_uri(window(), url)) open_failed(url);
}

void WebWindow::show_in_folder_impl(const std::filesystem::path& file) {
    gtk::show_in_folder(window(), file, pending_.get(), [this](const std::string& folder) { open_failed(folder); });
}

void WebWindow::download_impl(const std::string& url) {
    // Reported through the context's "download-started" like a page's own.
    GObjectPtr<WebKitDownload> started = adopt(webkit_web_view_download_uri(view_, url.c_str()));
}

void WebWindow::show_notice_impl(NoticeId id, const Notice& notice) { notices_->show(id, notice); }
void WebWindow::dismiss_notice_impl(NoticeId id) { notices_->dismiss(id); }
void WebWindow::update_notice_impl(NoticeId id, const Notice& notice) { notices_->update(id, notice); }
void WebWindow::ask_impl(const Question& question, std::function<void(bool)> answered) {
    gtk::ask(window(), question, std::move(answered));
}

void WebWindow::present_impl(const Activation& activation) {
    // The launch's token tells the desktop that the user asked for this
    // window (and ends the launch's busy cursor).
    if (!activation.token.empty()) gtk_window_set_startup_id(window(), activation.token.c_str());
    gtk_window_present_with_time(window(), present_time(widget_));
}

void WebWindow::show_error_page_impl(const std::string& html, const std::string& url) {
    webkit_web_view_load_alternate_html(view_, html.c_str(), url.c_str(), nullptr);
}

void WebWindow::terminate_web_process_impl() { webkit_web_view_terminate_web_process(view_); }

void WebWindow::close_script_dialogs_impl() {
    if (dialogs_.empty() && shown_dialogs_.empty()) return;
    // Closing one that the user already answered does nothing.
    for (WebKitScriptDialog* dialog : std::exchange(dialogs_, {})) {
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
    }
    // Each reports its end as it goes.
    for (GtkWidget* shown : std::vector<GtkWidget*>(shown_dialogs_)) gtk_widget_destroy(shown);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

gboolean WebWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    const bool leave_check = webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
    if (leave_check) window->leave_check_shown();
    // Not shown, and not answered either until the page is gone: an answer
    // would only bring the next dialog of a page that opens them in a loop,
    // faster than anything else gets a turn.
    if (!window->script_dialog_requested(leave_check)) {
        window->dialogs_.push_back(webkit_script_dialog_ref(dialog));
        return TRUE;
    }
    const std::string title = page_dialog_title(window->dialog_wording_, window->committed_origin());
    GtkWidget* shown = show_script_dialog(window->window(), dialog, window->dialog_wording_, title,
                                          [window](GtkWidget* gone) {
                                              std::erase(window->shown_dialogs_, gone);
                                              window->page_dialog_closed();
                                              if (window->widget_ != nullptr)
                                                  gtk_widget_grab_focus(GTK_WIDGET(window->view_));
                                          });
    window->shown_dialogs_.push_back(shown);
    return TRUE;
}

gboolean WebWindow::on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    choose_files(window->window(), request, window->dialog_wording_, window->file_chooser_opened());
    return TRUE;
}

gboolean WebWindow::on_colour_chooser(WebKitWebView*, WebKitColorChooserRequest* request, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    choose_colour(window->window(), request, window->dialog_wording_);
    return TRUE;
}

void WebWindow::try_close_impl() { webkit_web_view_try_close(view_); }

// Reported through on_destroy, which ends this object.
void WebWindow::destroy_impl() { gtk_widget_destroy(widget_); }

gboolean WebWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
    return static_cast<WebWindow*>(self)->load_failed({failure_kind(error), uri != nullptr ? uri : ""});
}

// No exception is ever made for a certificate: trust comes from the system's store.
gboolean WebWindow::on_load_failed_with_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                                                   gpointer self) {
    static_cast<WebWindow*>(self)->load_failed({LoadFailure::Kind::Certificate, uri != nullptr ? uri : ""});
    return TRUE;  // nothing of the page is shown, and no second signal comes
}

void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) return window->web_process_exceeded_memory();
    window->web_process_terminated(reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API);
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    window->widget_ = nullptr;
    window->closed();  // the app deletes the window
}

void WebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    if (event == WEBKIT_LOAD_STARTED) {
        const char* target = webkit_web_view_get_uri(view);
        window->load_started(target != nullptr ? target : "");
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        // The history's current entry is the document just committed; the
        // view's address may already name a load asked for since.
        WebKitBackForwardListItem* item =
            webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
        const char* uri = item != nullptr ? webkit_back_forward_list_item_get_uri(item) : webkit_web_view_get_uri(view);
        window->committed(uri != nullptr ? uri : "");
    }
}

void WebWindow::pass_login_message(JSCValue* message) {
    if (!jsc_value_is_object(message)) return;
    GObjectPtr<JSCValue> token(jsc_value_object_get_property(message, "token"));
    GObjectPtr<JSCValue> report(jsc_value_object_get_property(message, "report"));
    if (!jsc_value_is_string(token.get()) || !jsc_value_is_string(report.get())) return;
    GCharPtr token_text(jsc_value_to_string(token.get()));
    GCharPtr report_text(jsc_value_to_string(report.get()));
    login_script_message(token_text.get(), report_text.get());
}

void WebWindow::pass_handler_message(JSCValue* message) {
    if (!jsc_value_is_object(message)) return;
    GObjectPtr<JSCValue> token(jsc_value_object_get_property(message, "token"));
    GObjectPtr<JSCValue> call(jsc_value_object_get_property(message, "call"));
    if (!jsc_value_is_string(token.get()) || !jsc_value_is_string(call.get())) return;
    GCharPtr token_text(jsc_value_to_string(token.get()));
    GCharPtr call_text(jsc_value_to_string(call.get()));
    handler_script_message(token_text.get(), call_text.get());
}

// The secondary window's web view, which WebKit loads the request into; or
// none, and WebKit opens no window of its own.
GtkWidget* WebWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    if (window->widget_ == nullptr) return nullptr;
    auto* secondary = dynamic_cast<WebWindow*>(window->new_window_requested(
        uri_of(webkit_navigation_action_get_request(action)), webkit_navigation_action_is_user_gesture(action)));
    return secondary != nullptr ? GTK_WIDGET(secondary->view_) : nullptr;
}

gboolean WebWindow::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) {
    PermissionKind kind;
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) kind = PermissionKind::Notifications;
    else if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) kind = PermissionKind::Geolocation;
    else if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) kind = PermissionKind::UserMedia;
    else kind = PermissionKind::Other;
    // WebKit itself refuses such requests from frames of another origin, so
    // the top document's committed origin is the requester's.
    if (static_cast<WebWindow*>(self)->permission_requested(kind)) webkit_permission_request_allow(request);
    else webkit_permission_request_deny(request);
    return TRUE;
}

// A page's window.print(); the print key of the window never comes here.
gboolean WebWindow::on_print(WebKitWebView*, WebKitPrintOperation*, gpointer self) {
    return static_cast<WebWindow*>(self)->print_requested() ? FALSE : TRUE;  // TRUE: no dialog
}

void WebWindow::on_editor_state_changed(WebKitEditorState* state, gpointer self) {
    // The engine offers to paste only where the caret is in an editable field.
    auto* window = static_cast<WebWindow*>(self);
    const bool editable = webkit_editor_state_is_paste_available(state);
    const bool entered = editable && !window->editable_focus_;
    window->editable_focus_ = editable;
    if (entered) window->editable_focused();
}

gboolean WebWindow::on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    const bool in_find_bar = widget == window->find_bar_->entry();
    switch (key_action(key_press_of(event), in_find_bar)) {
        case KeyAction::None:
            return FALSE;
        case KeyAction::OpenFind:
            window->find_bar_->open();
            break;
        case KeyAction::Print:
            print_page(window->view_, window->window());
            break;
        case KeyAction::CloseFind:
            window->find_bar_->close();
            break;
        case KeyAction::FindNext:
            window->find_bar_->next();
            break;
        case KeyAction::FindPrevious:
            window->find_bar_->previous();
            break;
    }
    return TRUE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        if (window->navigation_requested(uri_of(webkit_navigation_action_get_request(action)),
                                         webkit_navigation_action_is_user_gesture(action)))
            return FALSE;  // WebKit's default: go on
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;

    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* uri = webkit_uri_response_get_uri(response);
    const char* disposition = headers != nullptr ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    const Response facts{uri != nullptr ? uri : "",
                         static_cast<bool>(webkit_response_policy_decision_is_main_frame_main_resource(response_decision)),
                         disposition != nullptr ? disposition : "",
                         static_cast<bool>(webkit_response_policy_decision_is_mime_type_supported(response_decision)),
                         static_cast<int>(webkit_uri_response_get_status_code(response))};
    switch (window->response_received(facts)) {
        case ResponseVerdict::Show:
            return FALSE;
        case ResponseVerdict::Download:
            webkit_policy_decision_download(decision);
            return TRUE;
        case ResponseVerdict::Ignore:
            webkit_policy_decision_ignore(decision);
            return TRUE;
    }
    return FALSE;
}

gboolean WebWindow::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer self) {
    // Only the bridge's own script posts here, and only text; anything else
    // still gets its one reply, which the bridge makes for an unreadable call.
    GCharPtr text(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
    const std::string answer = static_cast<WebWindow*>(self)->bridge_message(text ? text.get() : "");
    auto reply_value = adopt(jsc_value_new_string(jsc_value_get_context(value), answer.c_str()));
    webkit_script_message_reply_return_value(reply, reply_value.get());
    return TRUE;
}

namespace {

struct CredentialFree {
    void operator()(WebKitCredential* credential) const { webkit_credential_free(credential); }
};

// The certificates read in this run, by id: the one chosen goes out again
// at every handshake, a file's without its password asked again. Never
// destroyed: the tokens' modules may be gone by the end of the process.
std::map<std::string, HeldCertificate>& held_certificates() {
    static auto* held = new std::map<std::string, HeldCertificate>;
    return *held;
}

// The card's label in the engine's description of a PIN request, which the
// TLS library writes as " label (pkcs11:…token URI…)".
std::string token_label(const char* description) {
    std::string_view text = description != nullptr ? description : "";
    if (const auto uri = text.rfind(" (pkcs11:"); uri != std::string_view::npos && text.ends_with(')'))
        text = text.substr(0, uri);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}

// The serialised origin of the server that asks, or empty.
std::string origin_of_request(WebKitAuthenticationRequest* request) {
    std::unique_ptr<WebKitSecurityOrigin, decltype(&webkit_security_origin_unref)> origin(
        webkit_authentication_request_get_security_origin(request), webkit_security_origin_unref);
    GCharPtr text(origin ? webkit_security_origin_to_string(origin.get()) : nullptr);
    return text ? text.get() : "";
}

}  // namespace

gboolean WebWindow::on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    // Whatever happens, the engine's own store keeps nothing of it.
    webkit_authentication_request_set_can_save_credentials(request, FALSE);
    const WebKitAuthenticationScheme scheme = webkit_authentication_request_get_scheme(request);
    if (scheme == WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED ||
        scheme == WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED) {
        window->on_certificate_request(request, scheme == WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED);
        return TRUE;
    }
    SignInChallenge challenge;
    challenge.proxy = webkit_authentication_request_is_for_proxy(request);
    const char* host = webkit_authentication_request_get_host(request);
    challenge.host = host != nullptr ? host : "";
    challenge.port = webkit_authentication_request_get_port(request);
    const char* realm = webkit_authentication_request_get_realm(request);
    challenge.realm = realm != nullptr ? realm : "";
    challenge.retry = webkit_authentication_request_is_retry(request);
    if (!challenge.proxy) {
        challenge.origin = origin_of_request(request);
        challenge.encrypted = challenge.origin.starts_with("https://");
    }
    if (!window->hold_request(request)) return TRUE;
    if (!window->sign_in_requested(challenge)) window->finish_sign_in_impl(std::nullopt);
    return TRUE;  // never the engine's own dialog
}

bool WebWindow::hold_request(WebKitAuthenticationRequest* request) {
    // The shell takes on one request at a time (and refuses any other
    // meanwhile): held here until it answers.
    if (sign_in_request_) {
        webkit_authentication_request_authenticate(request, nullptr);
        return false;
    }
    sign_in_request_ = retain(request);
    g_signal_connect(request, "cancelled", G_CALLBACK(on_sign_in_cancelled), this);
    return true;
}

void WebWindow::on_certificate_request(WebKitAuthenticationRequest* request, bool pin) {
    const std::string origin = origin_of_request(request);
    if (!hold_request(request)) return;
    if (!pin) {
        const char* host = webkit_authentication_request_get_host(request);
        if (!certificate_requested(origin, host != nullptr ? host : "")) finish_certificate_impl(std::nullopt);
        return;
    }
    PinChallenge challenge;
    challenge.origin = origin;
    challenge.token = token_label(webkit_authentication_request_get_realm(request));
    const GTlsPasswordFlags flags = webkit_authentication_request_get_certificate_pin_flags(request);
    challenge.retry = (flags & G_TLS_PASSWORD_RETRY) != 0;
    challenge.final_try = (flags & G_TLS_PASSWORD_FINAL_TRY) != 0;
    challenge.few_tries = (flags & G_TLS_PASSWORD_MANY_TRIES) != 0;
    challenge.locked = !challenge.token.empty() && token_pin_locked(challenge.token);
    if (!pin_requested(challenge)) finish_pin_impl(std::nullopt);
}

std::vector<ClientCertificate> WebWindow::client_certificates_impl() {
    auto& held = held_certificates();
    // A card taken out takes its certificates along; files stay read.
    std::erase_if(held, [](const auto& entry) { return !entry.second.about.token.empty(); });
    for (HeldCertificate& certificate : token_certificates()) {
        std::string id = certificate.about.id;
        held.insert_or_assign(std::move(id), std::move(certificate));
    }
    std::vector<ClientCertificate> out;
    for (const auto& [id, certificate] : held) out.push_back(certificate.about);
    return out;
}

void WebWindow::show_certificate_chooser_impl(const CertificateForm& form) {
    if (widget_ == nullptr) return;
    auto read_file = [](const std::filesystem::path& file, const std::string& password, std::string& id) {
        FileFailure failure;
        Result<HeldCertificate> read = read_pkcs12(file, password, failure);
        if (!read) {
            return failure.wrong_password ? CertificateDialog::FileRead::WrongPassword
                                          : CertificateDialog::FileRead::Unreadable;
        }
        id = read->about.id;
        held_certificates().insert_or_assign(id, std::move(*read));
        return CertificateDialog::FileRead::Read;
    };
    certificate_dialog_ = std::make_unique<CertificateDialog>(window(), form, read_file,
                                                              [this](std::optional<std::string> id) {
                                                                  certificate_dialog_.reset();
                                                                  certificate_chosen(std::move(id));
                                                              });
}

void WebWindow::finish_certificate_impl(const std::optional<std::string>& id) {
    if (!sign_in_request_) return;
    GObjectPtr<WebKitAuthenticationRequest> request = std::move(sign_in_request_);
    g_signal_handlers_disconnect_by_data(request.get(), this);
    const auto& held = held_certificates();
    const auto found = id ? held.find(*id) : held.end();
    // None: the handshake goes on without one, and the server decides.
    if (found == held.end()) return webkit_authentication_request_authenticate(request.get(), nullptr);
    // Not kept by the engine: it would present the certificate again by
    // itself, and the shell, which remembers the choice for the run, could
    // never ask again once the server refused it. Each new connection asks
    // the shell, which answers without a dialog.
    std::unique_ptr<WebKitCredential, CredentialFree> credential(
        webkit_credential_new_for_certificate(found->second.tls.get(), WEBKIT_CREDENTIAL_PERSISTENCE_NONE));
    webkit_authentication_request_authenticate(request.get(), credential.get());
}

void WebWindow::show_pin_impl(const PinForm& form) {
    if (widget_ == nullptr) return;
    pin_dialog_ = std::make_unique<PinDialog>(window(), form, [this](std::optional<std::string> pin) {
        pin_dialog_.reset();
        pin_answered(std::move(pin));
    });
}

void WebWindow::finish_pin_impl(const std::optional<std::string>& pin) {
    if (!sign_in_request_) return;
    GObjectPtr<WebKitAuthenticationRequest> request = std::move(sign_in_request_);
    g_signal_handlers_disconnect_by_data(request.get(), this);
    if (!pin) return webkit_authentication_request_authenticate(request.get(), nullptr);
    // Never kept: the card asks again when it wants it again.
    std::unique_ptr<WebKitCredential, CredentialFree> credential(
        webkit_credential_new_for_certificate_pin(pin->c_str(), WEBKIT_CREDENTIAL_PERSISTENCE_NONE));
    webkit_authentication_request_authenticate(request.get(), credential.get());
}

void WebWindow::on_sign_in_cancelled(WebKitAuthenticationRequest* request, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    if (request != window->sign_in_request_.get()) return;
    g_signal_handlers_disconnect_by_data(request, window);
    window->sign_in_request_.reset();
    window->sign_in_dialog_.reset();
    window->certificate_dialog_.reset();
    window->pin_dialog_.reset();
    window->sign_in_withdrawn();
}

void WebWindow::show_sign_in_impl(const SignInForm& form) {
    if (widget_ == nullptr) return;
    sign_in_dialog_ = std::make_unique<SignInDialog>(window(), form, [this](std::optional<SignInAnswer> answer) {
        sign_in_dialog_.reset();
        sign_in_answered(std::move(answer));
    });
}

void WebWindow::finish_sign_in_impl(const std::optional<SavedLogin>& login) {
    if (!sign_in_request_) return;
    GObjectPtr<WebKitAuthenticationRequest> request = std::move(sign_in_request_);
    g_signal_handlers_disconnect_by_data(request.get(), this);
    // Refused, the load goes on without a password: the server's own page
    // for it (its 401, the proxy's 407) shows, as in a browser.
    if (!login) return webkit_authentication_request_authenticate(request.get(), nullptr);
    // For this run only: the engine keeps it in memory, for the next loads.
    std::unique_ptr<WebKitCredential, CredentialFree> credential(webkit_credential_new(
        login->username.c_str(), login->password.c_str(), WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION));
    webkit_authentication_request_authenticate(request.get(), credential.get());
}

}  // namespace shell::gtk
