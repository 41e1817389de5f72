// One toplevel GtkApplicationWindow holding a menu bar slot and a
// WebKitWebView: it applies the manifest's window entry and reports the web
// view's events to the shell's Window, whose verdicts it carries out.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/file_drag.h"
#include "shell/gtk/find_bar.h"
#include "shell/linux/glib_ptr.h"
#include "shell/gtk/notice_bar.h"
#include "shell/gtk/notifications.h"
#include "shell/gtk/certificate_dialog.h"
#include "shell/gtk/signin_dialog.h"
#include "shell/manifest.h"
#include "shell/window.h"

namespace shell::gtk {

struct UserScriptUnref {
    void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

class WebWindow final : public Window {
public:
    // With an opener: a secondary window, its web view related to the opener's.
    WebWindow(const WindowSetup& setup, WebKitWebContext* context, GtkApplication* application,
              WebWindow* opener = nullptr);
    ~WebWindow() override;

    // The shell's window of a web view this backend made, if it still has one.
    static Window* of(WebKitWebView* view);
    // This backend's window of a toplevel, if it is one.
    static WebWindow* of(GtkWindow* toplevel);
    // Whether the application menu belongs to this window.
    bool shows_menu() const { return shows_menu_; }
    // The application menu as this window's own bar.
    void put_menu(GMenuModel* model);
    WebKitWebView* view() const { return view_; }

protected:
    void load_impl(const std::string& url) override;
    void reload_impl() override;
    void show_impl(bool focus) override;
    void hold_painting_impl(Rgb background) override;
    void reveal_impl() override;
    void clear_background_impl() override;
    std::string title_impl() const override;
    Size inner_size_impl() const override;
    void set_title_impl(std::string_view title) override;
    bool has_focus_impl() const override;
    bool on_screen_impl() const override;
    void request_attention_impl(bool wanted) override;
    void set_size_impl(Size size) override;
    void hide_impl() override;
    void close_impl() override;
    void open_externally_impl(const std::string& url) override;
    void show_error_page_impl(const std::string& html, const std::string& url) override;
    void terminate_web_process_impl() override;
    void close_script_dialogs_impl() override;
    void try_close_impl() override;
    void destroy_impl() override;
    void present_impl(const Activation& activation) override;
    void show_notice_impl(NoticeId id, const Notice& notice) override;
    void dismiss_notice_impl(NoticeId id) override;
    void update_notice_impl(NoticeId id, const Notice& notice) override;
    void ask_impl(const Question& question, std::function<void(bool)> answered) override;
    void show_in_folder_impl(const std::filesystem::path& file) override;
    void download_impl(const std::string& url) override;
    void add_page_script_impl(const PageScript& script) override;
    void remove_page_script_impl(const std::string& world) override;
    void call_page_function_impl(const PageCall& call, std::function<void(bool)> answered) override;
    void show_sign_in_impl(const SignInForm& form) override;
    void finish_sign_in_impl(const std::optional<SavedLogin>& login) override;
    std::vector<ClientCertificate> client_certificates_impl() override;
    void show_certificate_chooser_impl(const CertificateForm& form) override;
    void finish_certificate_impl(const std::optional<std::string>& id) override;
    void show_pin_impl(const PinForm& form) override;
    void finish_pin_impl(const std::optional<std::string>& pin) override;

private:
    GtkWindow* window() const { return GTK_WINDOW(widget_); }
    void build_view(const WindowSetup& setup, WebKitWebContext* context, WebWindow* opener);
    void apply(const WindowConfig& config, const Icon& icon);
    // Passes a message of the login script on, whichever window's document
    // it came from.
    static void pass_login_message(JSCValue* message);
    static void pass_handler_message(JSCValue* message);

    static void on_destroy(GtkWidget*, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer self);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
    static gboolean on_load_failed_with_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                                                   gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
    static gboolean on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self);
    static gboolean on_colour_chooser(WebKitWebView*, WebKitColorChooserRequest* request, gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
    static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
    static gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer self);
    static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
    static void on_editor_state_changed(WebKitEditorState* state, gpointer self);
    static gboolean on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer self);
    static void on_sign_in_cancelled(WebKitAuthenticationRequest*, gpointer self);
    // Holds `request` for the shell's answer; false when one is held already.
    bool hold_request(WebKitAuthenticationRequest* request);
    void on_certificate_request(WebKitAuthenticationRequest* request, bool pin);

    GtkWidget* widget_ = nullptr;  // owned by GTK's list of toplevels until destroyed
    GtkWidget* box_ = nullptr;
    GtkWidget* menu_bar_ = nullptr;
    bool shows_menu_ = false;
    WebKitWebView* view_ = nullptr;
    // Stands in the web view's place while the page is held back (the view
    // is hidden then, so that its page is not painted at all).
    GtkWidget* cover_ = nullptr;
    Rgb cover_colour_;
    bool own_background_ = false;  // the view's background is the held page's, not WebKit's white
    bool editable_focus_ = false;  // the caret is in an editable field
    GObjectPtr<WebKitUserContentManager> content_;
    std::map<std::string, UserScriptPtr> page_scripts_;  // the shell's, by world
    // The page's dialogs held back unanswered, kept so that they can be closed.
    std::vector<WebKitScriptDialog*> dialogs_;
    // The page's dialogs on screen, in the shell's wording.
    std::vector<GtkWidget*> shown_dialogs_;
    PageDialogWording dialog_wording_;
    std::unique_ptr<PageNotifications> notifications_;
    std::unique_ptr<FileDrag> file_drag_;  // other programs' files dragged onto the page
    std::unique_ptr<FindBar> find_bar_;
    std::unique_ptr<NoticeBar> notices_;
    GObjectPtr<GCancellable> pending_ = adopt(g_cancellable_new());  // hand-overs to other programs under way
    // The engine's request for a user name and password that the shell took
    // on, until it is answered; and the dialog for it while that is open.
    GObjectPtr<WebKitAuthenticationRequest> sign_in_request_;
    std::unique_ptr<SignInDialog> sign_in_dialog_;
    // The certificate chooser and the PIN dialog, while open, for the
    // request held above.
    std::unique_ptr<CertificateDialog> certificate_dialog_;
    std::unique_ptr<PinDialog> pin_dialog_;
};

}  // namespace shell::gtk
