/*
 * Asks for a user name and password in a modal GTK dialog and hands over the result through one
 * callback. The constructor builds and shows the dialog, and on_response reads the fields,
 * destroys the dialog and only then calls back. dialog_ tells whether the toplevel still exists:
 * on_response and on_destroy set it to null, and the destructor closes the dialog only while it is
 * set. The signal handlers hold a bare `this`, so they are disconnected before the object goes.
 */
#include "shell/gtk/signin_dialog.h"

#include <string>
#include <utility>

namespace shell::gtk {

namespace {

// A line of text as it is: never markup, whatever the server wrote.
GtkWidget* line(const std::string& text) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_use_markup(GTK_LABEL(label), FALSE);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 50);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
    return label;
}

// Adds a row with the label in column 0 and the entry in column 1, and returns the entry, which
// the grid owns. `hidden` masks the typed text and tells input methods that it is a password.
GtkWidget* field(GtkGrid* grid, int row, const std::string& name, bool hidden) {
    GtkWidget* label = gtk_label_new(name.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(entry), hidden ? FALSE : TRUE);
    if (hidden) gtk_entry_set_input_purpose(GTK_ENTRY(entry), GTK_INPUT_PURPOSE_PASSWORD);
    // Enter in either field triggers the dialog's default response, which the constructor sets to
    // OK.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_widget_set_hexpand(entry, TRUE);
    // The label names the field for screen readers too.
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), entry);
    atk_object_set_name(gtk_widget_get_accessible(entry), name.c_str());
    gtk_grid_attach(grid, label, 0, row, 1, 1);
    gtk_grid_attach(grid, entry, 1, row, 1, 1);
    return entry;
}

}  // namespace

SignInDialog::SignInDialog(GtkWindow* parent, const SignInForm& form,
                           std::function<void(std::optional<SignInAnswer>)> answered)
    : answered_(std::move(answered)) {
    dialog_ = gtk_dialog_new_with_buttons(form.title.c_str(), parent,
                                          static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          form.cancel.c_str(), GTK_RESPONSE_CANCEL, form.sign_in.c_str(),
                                          GTK_RESPONSE_OK, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_OK);
    gtk_window_set_resizable(GTK_WINDOW(dialog_), FALSE);
    GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog_));
    gtk_container_set_border_width(GTK_CONTAINER(area), 12);
    gtk_box_set_spacing(GTK_BOX(area), 8);
    // Empty texts get no label at all, so the box's spacing leaves no gap for them.
    for (const std::string* text : {&form.message, &form.realm, &form.warning, &form.error})
        if (!text->empty()) gtk_box_pack_start(GTK_BOX(area), line(*text), FALSE, FALSE, 0);

    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    username_ = field(GTK_GRID(grid), 0, form.username_label, false);
    password_ = field(GTK_GRID(grid), 1, form.password_label, true);
    gtk_entry_set_text(GTK_ENTRY(username_), form.username.c_str());
    gtk_box_pack_start(GTK_BOX(area), grid, FALSE, FALSE, 0);
    // Without the check box remember_ stays null, which on_response reads as not to be remembered.
    if (form.can_remember) {
        remember_ = gtk_check_button_new_with_label(form.remember_label.c_str());
        gtk_box_pack_start(GTK_BOX(area), remember_, FALSE, FALSE, 0);
    }
    gtk_widget_show_all(area);
    // With the name already there, the password is what is left to type.
    gtk_widget_grab_focus(form.username.empty() ? username_ : password_);

    g_signal_connect(dialog_, "response", G_CALLBACK(on_response), this);
    g_signal_connect(dialog_, "destroy", G_CALLBACK(on_destroy), this);
    gtk_window_present(GTK_WINDOW(dialog_));
}

SignInDialog::~SignInDialog() {
    if (dialog_ == nullptr) return;
    // Disconnected first, so that the destroy below does not call back into an object that is
    // ending.
    g_signal_handlers_disconnect_by_data(dialog_, this);
    gtk_widget_destroy(dialog_);
}

void SignInDialog::on_response(GtkDialog*, gint response, gpointer self) {
    auto* dialog = static_cast<SignInDialog*>(self);
    // Stays empty for any response but OK, so Cancel, Escape and the close button all report no
    // answer.
    std::optional<SignInAnswer> answer;
    if (response == GTK_RESPONSE_OK) {
        answer.emplace();
        // Read before the dialog is destroyed: the texts belong to the entries and go with them.
        answer->login.username = gtk_entry_get_text(GTK_ENTRY(dialog->username_));
        answer->login.password = gtk_entry_get_text(GTK_ENTRY(dialog->password_));
        answer->remember =
            dialog->remember_ != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(dialog->remember_));
    }
    // Gone before the answer is heard: whoever hears it may drop this object.
    g_signal_handlers_disconnect_by_data(dialog->dialog_, dialog);
    gtk_widget_destroy(std::exchange(dialog->dialog_, nullptr));
    // The callback moves to a local first, because the call may delete this object and the member
    // with it. Nothing may touch `dialog` after the call.
    if (auto answered = std::move(dialog->answered_)) answered(std::move(answer));
}

void SignInDialog::on_destroy(GtkWidget*, gpointer self) {
    // Gone with its window: no answer, the window that asked is going too.
    static_cast<SignInDialog*>(self)->dialog_ = nullptr;
}

}  // namespace shell::gtk
