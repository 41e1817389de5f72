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
    // The usual chooser: the desktop's (a portal's) where there is one.
    GObjectPtr<GtkFileChooserNative> native;
    // The toolkit's own dialog, for several files chosen in advance: a
    // native chooser starts with one file at most.
    GtkWidget* dialog = nullptr;
    GObjectPtr<WebKitFileChooserRequest> request;
    // The files to select once the dialog has read their folder.
    std::vector<GObjectPtr<GFile>> preselected;
    guint select_source = 0;
    int select_tries = 0;

    FileChoice() = default;
    FileChoice(const FileChoice&) = delete;
    FileChoice& operator=(const FileChoice&) = delete;
    ~FileChoice() {
        if (select_source != 0) g_source_remove(select_source);
        if (dialog != nullptr) gtk_widget_destroy(dialog);
    }

    GtkFileChooser* chooser() const {
        return dialog != nullptr ? GTK_FILE_CHOOSER(dialog) : GTK_FILE_CHOOSER(native.get());
    }
};

void answer(std::unique_ptr<FileChoice> choice, gint response) {
    if (response != GTK_RESPONSE_ACCEPT) return webkit_file_chooser_request_cancel(choice->request.get());
    GSList* names = gtk_file_chooser_get_filenames(choice->chooser());
    std::vector<const gchar*> files;
    for (GSList* it = names; it != nullptr; it = it->next) files.push_back(static_cast<const gchar*>(it->data));
    files.push_back(nullptr);
    webkit_file_chooser_request_select_files(choice->request.get(), files.data());
    g_slist_free_full(names, g_free);
}

void on_native_response(GtkNativeDialog*, gint response, gpointer data) {
    answer(std::unique_ptr<FileChoice>(static_cast<FileChoice*>(data)), response);
}

void on_dialog_response(GtkDialog*, gint response, gpointer data) {
    answer(std::unique_ptr<FileChoice>(static_cast<FileChoice*>(data)), response);
}

void find_tree_views(GtkWidget* widget, std::vector<GtkTreeView*>& found) {
    if (GTK_IS_TREE_VIEW(widget)) found.push_back(GTK_TREE_VIEW(widget));
    if (!GTK_IS_CONTAINER(widget)) return;
    gtk_container_forall(
        GTK_CONTAINER(widget),
        +[](GtkWidget* child, gpointer data) { find_tree_views(child, *static_cast<std::vector<GtkTreeView*>*>(data)); },
        &found);
}

// Selects the files in the dialog's list of its folder; true once every one
// is selected. GTK 3's chooser keeps one file of those selected through
// its interface (it moves its cursor to each, which clears the others), so
// its list's own selection takes them: the list whose rows carry a GFile.
bool select_in_list(FileChoice& choice) {
    std::vector<GtkTreeView*> views;
    find_tree_views(choice.dialog, views);
    for (GtkTreeView* view : views) {
        GtkTreeModel* model = gtk_tree_view_get_model(view);
        if (model == nullptr) continue;
        int column = -1;
        for (int i = 0; i < gtk_tree_model_get_n_columns(model) && column < 0; ++i)
            if (gtk_tree_model_get_column_type(model, i) == G_TYPE_FILE) column = i;
        if (column < 0) continue;
        GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
        std::size_t selected = 0;
        GtkTreeIter iter;
        for (bool more = gtk_tree_model_get_iter_first(model, &iter); more;
             more = gtk_tree_model_iter_next(model, &iter)) {
            GFile* raw = nullptr;
            gtk_tree_model_get(model, &iter, column, &raw, -1);
            const GObjectPtr<GFile> file(raw);
            if (!file) continue;
            for (const auto& wanted : choice.preselected)
                if (g_file_equal(file.get(), wanted.get())) {
                    gtk_tree_selection_select_iter(selection, &iter);
                    ++selected;
                }
        }
        return selected == choice.preselected.size();
    }
    return false;
}

gboolean select_preselected(gpointer data) {
    auto* choice = static_cast<FileChoice*>(data);
    // The folder is read in the background: tried again until it is, for
    // a few seconds at most.
    if (select_in_list(*choice) || ++choice->select_tries >= 50) {
        choice->select_source = 0;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

void choose_files(GtkWindow* parent, WebKitFileChooserRequest* request, const PageDialogWording& wording,
                  const std::vector<std::filesystem::path>& preselected) {
    const bool several = webkit_file_chooser_request_get_select_multiple(request);
    const std::string& title = several ? wording.choose_files : wording.choose_file;
    auto choice = std::make_unique<FileChoice>();
    choice->request = retain(request);
    if (several && preselected.size() > 1) {
        choice->dialog = gtk_file_chooser_dialog_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN,
                                                     wording.cancel.c_str(), GTK_RESPONSE_CANCEL,
                                                     wording.open.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
        gtk_dialog_set_default_response(GTK_DIALOG(choice->dialog), GTK_RESPONSE_ACCEPT);
        gtk_window_set_modal(GTK_WINDOW(choice->dialog), TRUE);
        for (const auto& file : preselected) choice->preselected.push_back(adopt(g_file_new_for_path(file.c_str())));
    } else {
        choice->native = adopt(gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN,
                                                           wording.open.c_str(), wording.cancel.c_str()));
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(choice->native.get()), TRUE);
    }
    GtkFileChooser* chooser = choice->chooser();
    gtk_file_chooser_set_select_multiple(chooser, several);
    // The field's accepted types, as the engine reads them.
    if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request))
        gtk_file_chooser_set_filter(chooser, filter);
    // The desktop's files start in their folder, selected: as many as the
    // field takes.
    if (!preselected.empty()) {
        gtk_file_chooser_set_current_folder(chooser, preselected.front().parent_path().c_str());
        gtk_file_chooser_select_filename(chooser, preselected.front().c_str());
    } else if (const gchar* const* selected = webkit_file_chooser_request_get_selected_files(request);
               selected != nullptr && selected[0] != nullptr) {
        gtk_file_chooser_select_filename(chooser, selected[0]);
    }
    if (choice->dialog != nullptr) {
        GtkWidget* dialog = choice->dialog;
        choice->select_source = g_timeout_add(100, select_preselected, choice.get());
        g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), choice.release());
        gtk_widget_show(dialog);
        return;
    }
    GtkNativeDialog* native = GTK_NATIVE_DIALOG(choice->native.get());
    g_signal_connect(native, "response", G_CALLBACK(on_native_response), choice.release());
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
