/*
 * Shows a question as a modal message dialog and turns each way it can end into one call of the
 * callback. The dialog owns a Pending as its object data. A response reaches on_response, which
 * answers and then destroys the dialog; a dialog destroyed by other means answers no when that
 * data is freed.
 */
#include "shell/gtk/question.h"

#include <memory>

namespace shell::gtk {

namespace {

constexpr const char* kAnswerKey = "shell-answer";

struct Pending {
    std::function<void(bool)> answered;
    void give(bool yes) {
        if (!answered) return;
        // Moved out and cleared before the call: the destroy that follows an answer frees the
        // data, and the give(false) there must find nothing left to report.
        auto call = std::move(answered);
        answered = nullptr;
        call(yes);
    }
};

void on_response(GtkDialog* dialog, gint response, gpointer) {
    auto* pending = static_cast<Pending*>(g_object_get_data(G_OBJECT(dialog), kAnswerKey));
    // Closing the dialog arrives here as a response too, with a code other than yes, and so counts
    // as no.
    pending->give(response == GTK_RESPONSE_YES);
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

void ask(GtkWindow* parent, const Question& question, std::function<void(bool)> answered) {
    GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.text.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), question.no.c_str(), GTK_RESPONSE_NO);
    gtk_dialog_add_button(GTK_DIALOG(dialog), question.yes.c_str(), GTK_RESPONSE_YES);
    // Enter keeps things as they are: losing work takes a deliberate choice.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
    // Dismissed or gone with its window, the question counts as answered no.
    g_object_set_data_full(G_OBJECT(dialog), kAnswerKey, new Pending{std::move(answered)}, [](gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        pending->give(false);
    });
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), nullptr);
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace shell::gtk
