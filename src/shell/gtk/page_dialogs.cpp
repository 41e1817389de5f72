#include "shell/gtk/page_dialogs.h"

#include <memory>
#include <utility>
#include <vector>

#include "shell/linux/glib_ptr.h"

namespace shell::gtk {

namespace {

constexpr const char* kPendingKey = "shell-script-dialog";

struct ScriptDialogUnref {
    void operator()(WebKitScriptDialog* dialog) const { webkit_script_dialog_unref(dialog); }
};
using ScriptDialogPtr = std::unique_ptr<WebKitScriptDialog, ScriptDialogUnref>;

// One script dialog on screen: the page's request, answered once.
struct PendingScriptDialog {
    ScriptDialogPtr dialog;
    GtkWidget* entry = nullptr;  // a prompt's
    std::function<void(GtkWidget*)> closed;
    bool answered = false;

    void answer(bool yes) {
        if (answered) return;
        answered = true;
        switch (webkit_script_dialog_get_dialog_type(dialog.get())) {
            case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                webkit_script_dialog_confirm_set_confirmed(dialog.get(), yes);
                break;
            case WEBKIT_SCRIPT_DIALOG_PROMPT:
                // Without a text set, closing gives the page null: a cancel.
                if (yes) webkit_script_dialog_prompt_set_text(dialog.get(), gtk_entry_get_text(GTK_ENTRY(entry)));
                break;
            case WEBKIT_SCRIPT_DIALOG_ALERT:
                break;
        }
        webkit_script_dialog_close(dialog.get());
    }
};

PendingScriptDialog* pending_of(GtkWidget* shown) {
    return static_cast<PendingScriptDialog*>(g_object_get_data(G_OBJECT(shown), kPendingKey));
}

void on_script_response(GtkDialog* shown, gint response, gpointer) {
    pending_of(GTK_WIDGET(shown))->answer(response == GTK_RESPONSE_OK);
    gtk_widget_destroy(GTK_WIDGET(shown));
}

void on_script_destroy(GtkWidget* shown, gpointer) {
    PendingScriptDialog* pending = pending_of(shown);
    if (pending == nullptr) return;
    pending->answer(false);
    if (auto closed = std::exchange(pending->closed, nullptr)) closed(shown);
}

}  // namespace

GtkWidget* show_script_dialog(GtkWindow* parent, WebKitScriptDialog* dialog, const PageDialogWording& wording,
                              const std::string& title, std::function<void(GtkWidget*)> closed) {
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    const bool leave_check = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
    // The page's own words are text, never markup; the leave check's are ours
    // (browsers no longer show a page's text there).
    const char* message = leave_check ? wording.leave_question.c_str() : webkit_script_dialog_get_message(dialog);
    // Only the leave check is modal: a page that opens alert after alert
    // must not take the window's menu away from the user, who can always
    // leave it for the server settings or quit. The page itself waits for
    // the answer either way.
    const auto flags = leave_check ? static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT)
                                   : GTK_DIALOG_DESTROY_WITH_PARENT;
    GtkWidget* shown = gtk_message_dialog_new(
        parent, flags,
        leave_check ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", message ? message : "");
    gtk_window_set_title(GTK_WINDOW(shown), title.c_str());
    // The toolkit names a message dialog for screen readers by its kind
    // ("Question"), in the process's locale: the title says more, in ours.
    atk_object_set_name(gtk_widget_get_accessible(shown), title.c_str());
    auto pending = std::make_unique<PendingScriptDialog>();
    pending->dialog.reset(webkit_script_dialog_ref(dialog));
    pending->closed = std::move(closed);
    switch (type) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            gtk_dialog_add_button(GTK_DIALOG(shown), wording.ok.c_str(), GTK_RESPONSE_OK);
            break;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(shown), "%s", wording.leave_detail.c_str());
            gtk_dialog_add_button(GTK_DIALOG(shown), wording.stay.c_str(), GTK_RESPONSE_CANCEL);
            gtk_dialog_add_button(GTK_DIALOG(shown), wording.leave.c_str(), GTK_RESPONSE_OK);
            break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT: {
            pending->entry = gtk_entry_new();
            const char* text = webkit_script_dialog_prompt_get_default_text(dialog);
            gtk_entry_set_text(GTK_ENTRY(pending->entry), text ? text : "");
            gtk_entry_set_activates_default(GTK_ENTRY(pending->entry), TRUE);
            GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(shown));
            gtk_box_pack_end(GTK_BOX(area), pending->entry, FALSE, FALSE, 0);
            gtk_widget_show(pending->entry);
            [[fallthrough]];
        }
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            gtk_dialog_add_button(GTK_DIALOG(shown), wording.cancel.c_str(), GTK_RESPONSE_CANCEL);
            gtk_dialog_add_button(GTK_DIALOG(shown), wording.ok.c_str(), GTK_RESPONSE_OK);
            break;
    }
    // Enter takes the page's default as the engine's own dialogs do (leaving,
    // for the leave check); Escape dismisses.
    gtk_dialog_set_default_response(GTK_DIALOG(shown), GTK_RESPONSE_OK);
    g_object_set_data_full(G_OBJECT(shown), kPendingKey, pending.release(),
                           [](gpointer data) { delete static_cast<PendingScriptDialog*>(data); });
    g_signal_connect(shown, "response", G_CALLBACK(on_script_response), nullptr);
    g_signal_connect(shown, "destroy", G_CALLBACK(on_script_destroy), nullptr);
    // The keyboard goes to the dialog once it is on screen, as it does to a
    // modal one: the page's question is what the user answers next.
    g_signal_connect(shown, "map-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
                         gtk_window_present(GTK_WINDOW(widget));
                         return FALSE;
                     }),
                     nullptr);
    gtk_window_present(GTK_WINDOW(shown));
    return shown;
}

void forget_script_dialog(GtkWidget* shown) {
    if (PendingScriptDialog* pending = pending_of(shown)) pending->closed = nullptr;
}

namespace {

struct FileChoice {
    GObjectPtr<GtkFileChooserNative> chooser;
    GObjectPtr<WebKitFileChooserRequest> request;
};

void on_files_chosen(GtkNativeDialog*, gint response, gpointer data) {
    std::unique_ptr<FileChoice> choice(static_cast<FileChoice*>(data));
    if (response != GTK_RESPONSE_ACCEPT) return webkit_file_chooser_request_cancel(choice->request.get());
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(choice->chooser.get()));
    std::vector<const gchar*> files;
    for (GSList* it = names; it != nullptr; it = it->next) files.push_back(static_cast<const gchar*>(it->data));
    files.push_back(nullptr);
    webkit_file_chooser_request_select_files(choice->request.get(), files.data());
    g_slist_free_full(names, g_free);
}

}  // namespace

void choose_files(GtkWindow* parent, WebKitFileChooserRequest* request, const PageDialogWording& wording,
                  const std::vector<std::filesystem::path>& preselected) {
    const bool several = webkit_file_chooser_request_get_select_multiple(request);
    auto choice = std::make_unique<FileChoice>();
    choice->request = retain(request);
    choice->chooser = adopt(gtk_file_chooser_native_new((several ? wording.choose_files : wording.choose_file).c_str(),
                                                        parent, GTK_FILE_CHOOSER_ACTION_OPEN, wording.open.c_str(),
                                                        wording.cancel.c_str()));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(choice->chooser.get());
    gtk_file_chooser_set_select_multiple(chooser, several);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(choice->chooser.get()), TRUE);
    // The field's accepted types, as the engine reads them.
    if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request))
        gtk_file_chooser_set_filter(chooser, filter);
    // The desktop's files start in their folder with the first selected: a
    // chooser (the toolkit's, the portal's) starts with one file at most, and
    // the page's notice names the others.
    if (!preselected.empty()) {
        gtk_file_chooser_set_current_folder(chooser, preselected.front().parent_path().c_str());
        gtk_file_chooser_select_filename(chooser, preselected.front().c_str());
    } else if (const gchar* const* selected = webkit_file_chooser_request_get_selected_files(request);
               selected != nullptr && selected[0] != nullptr) {
        gtk_file_chooser_select_filename(chooser, selected[0]);
    }
    GtkNativeDialog* native = GTK_NATIVE_DIALOG(choice->chooser.get());
    g_signal_connect(native, "response", G_CALLBACK(on_files_chosen), choice.release());
    gtk_native_dialog_show(native);
}

namespace {

constexpr const char* kColourKey = "shell-colour-choice";

// One colour field's request, answered once.
struct ColourChoice {
    GObjectPtr<WebKitColorChooserRequest> request;
    GtkWidget* dialog = nullptr;  // whose data this is
    bool done = false;

    // The colour chosen, or none: a cancel.
    void end(const GdkRGBA* colour) {
        if (std::exchange(done, true)) return;
        g_signal_handlers_disconnect_by_data(request.get(), dialog);
        if (colour == nullptr) return webkit_color_chooser_request_cancel(request.get());
        webkit_color_chooser_request_set_rgba(request.get(), colour);
        webkit_color_chooser_request_finish(request.get());
    }
};

ColourChoice* colour_choice_of(GtkWidget* dialog) {
    return static_cast<ColourChoice*>(g_object_get_data(G_OBJECT(dialog), kColourKey));
}

void on_colour_chosen(GtkDialog* dialog, gint response, gpointer) {
    GdkRGBA colour{};
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(dialog), &colour);
    colour_choice_of(GTK_WIDGET(dialog))->end(response == GTK_RESPONSE_OK ? &colour : nullptr);
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

void choose_colour(GtkWindow* parent, WebKitColorChooserRequest* request, const PageDialogWording& wording) {
    GtkWidget* dialog = gtk_color_chooser_dialog_new(wording.choose_colour.c_str(), parent);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    // The toolkit's own buttons, in the shell's words.
    if (GtkWidget* select = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK))
        gtk_button_set_label(GTK_BUTTON(select), wording.select.c_str());
    if (GtkWidget* cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL))
        gtk_button_set_label(GTK_BUTTON(cancel), wording.cancel.c_str());
    GdkRGBA colour{};
    webkit_color_chooser_request_get_rgba(request, &colour);
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dialog), &colour);
    auto* choice = new ColourChoice{retain(request), dialog};
    g_object_set_data_full(G_OBJECT(dialog), kColourKey, choice,
                           [](gpointer data) { delete static_cast<ColourChoice*>(data); });
    // The field went away (its page, or the page's script ended it): the
    // request is over, and the dialog goes.
    g_signal_connect_swapped(request, "finished", G_CALLBACK(+[](GtkWidget* dialog) {
                                 ColourChoice* choice = colour_choice_of(dialog);
                                 choice->done = true;
                                 g_signal_handlers_disconnect_by_data(choice->request.get(), dialog);
                                 gtk_widget_destroy(dialog);
                             }),
                             dialog);
    g_signal_connect(dialog, "response", G_CALLBACK(on_colour_chosen), nullptr);
    // Gone with its window: the page hears a cancel.
    g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget* dialog, gpointer) {
                         colour_choice_of(dialog)->end(nullptr);
                     }),
                     nullptr);
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace shell::gtk
