// The sign-in dialog as a modal GTK dialog over a window: the shell's texts,
// two fields and the check box; it reports the user's answer once.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "shell/sign_in.h"

namespace shell::gtk {

class SignInDialog {
public:
    // `answered` hears the answer (none: cancelled or dismissed) once, after
    // the dialog has gone; never when the object goes first.
    SignInDialog(GtkWindow* parent, const SignInForm& form, std::function<void(std::optional<SignInAnswer>)> answered);
    // Closes the dialog without a word.
    ~SignInDialog();
    SignInDialog(const SignInDialog&) = delete;
    SignInDialog& operator=(const SignInDialog&) = delete;

private:
    static void on_response(GtkDialog*, gint response, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);

    GtkWidget* dialog_ = nullptr;  // GTK's toplevel until destroyed
    GtkWidget* username_ = nullptr;
    GtkWidget* password_ = nullptr;
    GtkWidget* remember_ = nullptr;
    std::function<void(std::optional<SignInAnswer>)> answered_;
};

}  // namespace shell::gtk
