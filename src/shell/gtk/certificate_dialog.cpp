/*
 * Shows two modal GTK dialogs, one to choose a certificate and one to type a PIN, and hands the
 * result to a callback. Responses from the buttons, the list and the keyboard meet in an
 * on_response handler, which drops the widget first and calls the callback last. Picking a
 * certificate from a file takes a detour through a file chooser and a password prompt, both of
 * which run nested main loops. The object may be deleted during those loops, so a shared flag is
 * checked after each one before members are touched again. A null dialog_ means the widget is
 * already gone, whether answered or destroyed with its parent window.
 */
#include "shell/gtk/certificate_dialog.h"

#include <utility>

#include "shell/linux/glib_ptr.h"

namespace shell::gtk {

namespace {

// Positive, because GTK's own response ids are all negative: the two can't collide in on_response.
constexpr gint kChooseFile = 1;

// A line of text as it is: never markup, whatever a certificate says.
GtkWidget* line(const std::string& text, bool dim = false) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_use_markup(GTK_LABEL(label), FALSE);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
    if (dim) gtk_style_context_add_class(gtk_widget_get_style_context(label), "dim-label");
    return label;
}

// Builds the dialog without showing it: callers fill the content area, then show or run it. Being
// destroyed with the parent is what makes the on_destroy handlers necessary.
GtkWidget* modal_dialog(GtkWindow* parent, const std::string& title) {
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(area), 12);
    gtk_box_set_spacing(GTK_BOX(area), 8);
    return dialog;
}

// Enter in the field triggers the dialog's default response, so the caller has to set one. The
// field has no visible label, hence the name given to assistive technology.
GtkWidget* password_field(const std::string& name) {
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
    gtk_entry_set_input_purpose(GTK_ENTRY(entry), GTK_INPUT_PURPOSE_PASSWORD);
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    atk_object_set_name(gtk_widget_get_accessible(entry), name.c_str());
    return entry;
}

// Fills in the first {file} only and returns a text without one unchanged: "Password for {file}"
// with "a.p12" gives "Password for a.p12". The 6 is the length of "{file}" and must change with
// it. The inserted name is not searched again.
std::string replace_file(std::string text, const std::string& name) {
    const auto at = text.find("{file}");
    if (at != std::string::npos) text.replace(at, 6, name);
    return text;
}

}  // namespace

CertificateDialog::CertificateDialog(GtkWindow* parent, const CertificateForm& form, ReadFile read_file,
                                     std::function<void(std::optional<std::string>)> answered)
    : form_(form), read_file_(std::move(read_file)), answered_(std::move(answered)) {
    dialog_ = modal_dialog(parent, form.title);
    gtk_dialog_add_button(GTK_DIALOG(dialog_), form.choose_file.c_str(), kChooseFile);
    gtk_dialog_add_button(GTK_DIALOG(dialog_), form.cancel.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog_), form.choose.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_OK);
    GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog_));
    gtk_box_pack_start(GTK_BOX(area), line(form.message), FALSE, FALSE, 0);

    list_ = gtk_list_box_new();
    // Browse mode moves the selection but doesn't let a click clear it, so a preselected row stays
    // chosen until another one is.
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list_), GTK_SELECTION_BROWSE);
    GtkListBoxRow* first_usable = nullptr;
    for (const CertificateForm::Row& row : form.rows) {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        gtk_container_set_border_width(GTK_CONTAINER(box), 6);
        gtk_box_pack_start(GTK_BOX(box), line(row.name), FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), line(row.details, true), FALSE, FALSE, 0);
        GtkWidget* item = gtk_list_box_row_new();
        gtk_container_add(GTK_CONTAINER(item), box);
        // The row owns a copy of the id, freed along with the row. on_response reads it back, so
        // the key must be the same in both places.
        g_object_set_data_full(G_OBJECT(item), "certificate-id", g_strdup(row.id.c_str()), g_free);
        // Shown, so that the user sees why it is not offered; greyed, never chosen.
        gtk_widget_set_sensitive(item, row.usable ? TRUE : FALSE);
        gtk_list_box_row_set_selectable(GTK_LIST_BOX_ROW(item), row.usable ? TRUE : FALSE);
        gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(item), row.usable ? TRUE : FALSE);
        gtk_container_add(GTK_CONTAINER(list_), item);
        // With rows unusable, usable, usable, the second row is the one preselected. If no row is
        // usable this stays null, and OK starts greyed out while the file button still works.
        if (row.usable && first_usable == nullptr) first_usable = GTK_LIST_BOX_ROW(item);
    }
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_container_add(GTK_CONTAINER(frame), list_);
    gtk_box_pack_start(GTK_BOX(area), frame, TRUE, TRUE, 0);
    if (form.rows.empty()) {
        gtk_widget_set_no_show_all(frame, TRUE);  // an empty list says nothing: the line below does
        gtk_box_pack_start(GTK_BOX(area), line(form.empty, true), FALSE, FALSE, 0);
    }
    if (first_usable != nullptr) gtk_list_box_select_row(GTK_LIST_BOX(list_), first_usable);
    // Set by hand because on_selected is connected only below and doesn't hear of the initial
    // selection.
    gtk_dialog_set_response_sensitive(GTK_DIALOG(dialog_), GTK_RESPONSE_OK, first_usable != nullptr);
    g_signal_connect(list_, "row-selected", G_CALLBACK(on_selected), this);
    // Enter or a double click on a certificate chooses it.
    g_signal_connect_swapped(list_, "row-activated", G_CALLBACK(+[](GtkDialog* dialog) {
                                 gtk_dialog_response(dialog, GTK_RESPONSE_OK);
                             }),
                             dialog_);
    gtk_widget_show_all(area);

    // One handler serves the buttons, row activation and closing by the window manager, since GTK
    // turns them all into responses.
    g_signal_connect(dialog_, "response", G_CALLBACK(on_response), this);
    g_signal_connect(dialog_, "destroy", G_CALLBACK(on_destroy), this);
    gtk_window_present(GTK_WINDOW(dialog_));
    if (first_usable != nullptr) gtk_widget_grab_focus(GTK_WIDGET(first_usable));
}

CertificateDialog::~CertificateDialog() {
    *alive_ = false;
    // Null after finish() or on_destroy: the widget is gone already. Otherwise the handlers go
    // first, so that destroying the dialog here calls neither on_response nor on_destroy on a
    // dying object. The answer callback isn't called.
    if (dialog_ == nullptr) return;
    g_signal_handlers_disconnect_by_data(dialog_, this);
    gtk_widget_destroy(dialog_);
}

void CertificateDialog::on_selected(GtkListBox*, GtkListBoxRow* row, gpointer self) {
    auto* dialog = static_cast<CertificateDialog*>(self);
    gtk_dialog_set_response_sensitive(GTK_DIALOG(dialog->dialog_), GTK_RESPONSE_OK, row != nullptr);
}

void CertificateDialog::on_response(GtkDialog*, gint response, gpointer self) {
    auto* dialog = static_cast<CertificateDialog*>(self);
    // Choosing a file doesn't end the dialog: it stays open behind the chooser and is still there
    // if the user backs out.
    if (response == kChooseFile) return dialog->pick_file();
    // Stays empty for Cancel, Escape and the close button alike, which the callback hears as a
    // cancellation.
    std::optional<std::string> id;
    if (response == GTK_RESPONSE_OK) {
        GtkListBoxRow* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(dialog->list_));
        if (row == nullptr) return;  // nothing chosen yet: the dialog stays
        id = static_cast<const char*>(g_object_get_data(G_OBJECT(row), "certificate-id"));
    }
    dialog->finish(std::move(id));
}

void CertificateDialog::finish(std::optional<std::string> id) {
    // Gone before the answer is heard: whoever hears it may drop this object.
    g_signal_handlers_disconnect_by_data(dialog_, this);
    // dialog_ is cleared before the widget goes, so a destructor run from the callback finds
    // nothing left to destroy.
    gtk_widget_destroy(std::exchange(dialog_, nullptr));
    // Moved to a local first: the callback may delete this object, and the member function with
    // it, while it is still running. Nothing may touch a member after this call.
    if (auto answered = std::move(answered_)) answered(std::move(id));
}

void CertificateDialog::pick_file() {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        form_.file_title.c_str(), GTK_WINDOW(dialog_), GTK_FILE_CHOOSER_ACTION_OPEN, form_.choose.c_str(),
        form_.cancel.c_str());
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "PKCS#12");
    // Patterns are matched case-sensitively, so both spellings of each extension are listed.
    gtk_file_filter_add_pattern(filter, "*.p12");
    gtk_file_filter_add_pattern(filter, "*.pfx");
    gtk_file_filter_add_pattern(filter, "*.P12");
    gtk_file_filter_add_pattern(filter, "*.PFX");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    // A copy of the pointer, not of the flag: it keeps the flag readable after the object and its
    // alive_ member are gone.
    const std::shared_ptr<bool> alive = alive_;
    const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser));
    // The name has to be read before the chooser is released below. Any response but ACCEPT leaves
    // it null.
    GCharPtr file(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)) : nullptr);
    g_object_unref(chooser);
    // The flag comes first, since dialog_ is a member and may be read only while the object lives.
    if (!*alive || !file || dialog_ == nullptr) return;
    auto id = open_file(file.get());
    // Without an id the user gave up on the password, and the certificate dialog stays open for
    // another choice.
    if (*alive && id) finish(std::move(id));
}

// Each pass builds a fresh prompt, and error carries the last failure into it. A wrong password
// followed by the right one shows two prompts, the second with the wrong-password text above the
// field, then returns the id. An unreadable file asks again too, so only success, giving up or the
// loss of a dialog ends the loop.
std::optional<std::string> CertificateDialog::open_file(const std::filesystem::path& file) {
    std::string error;
    while (true) {
        GtkWidget* ask = modal_dialog(GTK_WINDOW(dialog_), form_.file_password_title);
        gtk_dialog_add_button(GTK_DIALOG(ask), form_.cancel.c_str(), GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(ask), form_.choose.c_str(), GTK_RESPONSE_OK);
        gtk_dialog_set_default_response(GTK_DIALOG(ask), GTK_RESPONSE_OK);
        GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(ask));
        gtk_box_pack_start(GTK_BOX(area), line(replace_file(form_.file_password_message, file.filename().string())),
                           FALSE, FALSE, 0);
        if (!error.empty()) gtk_box_pack_start(GTK_BOX(area), line(error), FALSE, FALSE, 0);
        GtkWidget* password = password_field(form_.file_password_label);
        gtk_box_pack_start(GTK_BOX(area), password, FALSE, FALSE, 0);
        gtk_widget_show_all(area);
        gtk_widget_grab_focus(password);
        const std::shared_ptr<bool> alive = alive_;
        const gint response = gtk_dialog_run(GTK_DIALOG(ask));
        // Gone with the chooser (its parent) when the window let go of it.
        if (!*alive) return std::nullopt;
        // NONE: destroyed already; any other answer leaves it to us.
        std::string typed = response == GTK_RESPONSE_NONE ? "" : gtk_entry_get_text(GTK_ENTRY(password));
        // The typed text was copied above, because the entry goes together with its dialog.
        if (response != GTK_RESPONSE_NONE) gtk_widget_destroy(ask);
        // dialog_ can be null here with the object still alive, when the parent window took the
        // widget along.
        if (response != GTK_RESPONSE_OK || dialog_ == nullptr) return std::nullopt;
        std::string id;
        // An empty password is passed on like any other, as a file may have been saved with one.
        switch (read_file_(file, typed, id)) {
            case FileRead::Read:
                return id;
            case FileRead::WrongPassword:
                error = form_.wrong_file_password;
                break;
            case FileRead::Unreadable:
                error = form_.unreadable_file;
                break;
        }
    }
}

void CertificateDialog::on_destroy(GtkWidget*, gpointer self) {
    // Gone with its window: no answer, the window that asked is going too.
    static_cast<CertificateDialog*>(self)->dialog_ = nullptr;
}

PinDialog::PinDialog(GtkWindow* parent, const PinForm& form, std::function<void(std::optional<std::string>)> answered)
    : answered_(std::move(answered)) {
    dialog_ = modal_dialog(parent, form.title);
    GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog_));
    // Empty texts take no line, so the error and the remaining tries appear only when the form has
    // them.
    for (const std::string* text : {&form.message, &form.error, &form.tries})
        if (!text->empty()) gtk_box_pack_start(GTK_BOX(area), line(*text), FALSE, FALSE, 0);
    gtk_dialog_add_button(GTK_DIALOG(dialog_), form.cancel.c_str(), GTK_RESPONSE_CANCEL);
    // A locked card takes no PIN: nothing to type, nothing to send.
    if (!form.locked) {
        gtk_dialog_add_button(GTK_DIALOG(dialog_), form.ok.c_str(), GTK_RESPONSE_OK);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_OK);
        pin_ = password_field(form.pin_label);
        gtk_box_pack_start(GTK_BOX(area), pin_, FALSE, FALSE, 0);
    }
    gtk_widget_show_all(area);
    // pin_ is null for a locked card, where Cancel is the only button.
    if (pin_ != nullptr) gtk_widget_grab_focus(pin_);
    g_signal_connect(dialog_, "response", G_CALLBACK(on_response), this);
    g_signal_connect(dialog_, "destroy", G_CALLBACK(on_destroy), this);
    gtk_window_present(GTK_WINDOW(dialog_));
}

PinDialog::~PinDialog() {
    // As in CertificateDialog: handlers off before the destroy, and no answer given.
    if (dialog_ == nullptr) return;
    g_signal_handlers_disconnect_by_data(dialog_, this);
    gtk_widget_destroy(dialog_);
}

void PinDialog::on_response(GtkDialog*, gint response, gpointer self) {
    auto* dialog = static_cast<PinDialog*>(self);
    std::optional<std::string> pin;
    // OK on an empty field gives an empty string, which differs from no value, meaning cancelled.
    // The text is copied before the entry is destroyed.
    if (response == GTK_RESPONSE_OK && dialog->pin_ != nullptr) pin = gtk_entry_get_text(GTK_ENTRY(dialog->pin_));
    g_signal_handlers_disconnect_by_data(dialog->dialog_, dialog);
    gtk_widget_destroy(std::exchange(dialog->dialog_, nullptr));
    // Last for the same reason as in finish(): the callback may delete the dialog object. There is
    // no retry here, so another attempt needs a new PinDialog.
    if (auto answered = std::move(dialog->answered_)) answered(std::move(pin));
}

// The parent window took the widget along: the callback stays unheard and the destructor has
// nothing to destroy.
void PinDialog::on_destroy(GtkWidget*, gpointer self) { static_cast<PinDialog*>(self)->dialog_ = nullptr; }

}  // namespace shell::gtk
