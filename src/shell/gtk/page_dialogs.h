// The window's own dialogs for what its page asks: alerts, confirms,
// prompts, the leave check, and the choosers of file and colour fields, in
// the shell's wording. The engine's built-in ones would speak the process's
// locale, English on a machine without the user's.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell/page_dialogs.h"

namespace shell::gtk {

// Shows `dialog` over `parent`, titled `title`, and answers the page when
// the user does. Dismissed, or destroyed unanswered (the window going, the
// shell taking it away), it answers as the engine does for a dismissed one:
// no, nothing typed, stay. `closed` hears of its end either way, once, unless
// forget_script_dialog() came first. Gives the dialog's toplevel.
GtkWidget* show_script_dialog(GtkWindow* parent, WebKitScriptDialog* dialog, const PageDialogWording& wording,
                              const std::string& title, std::function<void(GtkWidget*)> closed);
// The dialog's end is no longer reported.
void forget_script_dialog(GtkWidget* shown);

// The chooser of a file field; the page gets the files, or a cancel.
// `preselected`: the files offered for it; it starts in the first one's
// folder with them selected, as many as the field takes (the field's own
// selection when none).
void choose_files(GtkWindow* parent, WebKitFileChooserRequest* request, const PageDialogWording& wording,
                  const std::vector<std::filesystem::path>& preselected = {});

// The chooser of a colour field; the page gets the colour, or a cancel.
void choose_colour(GtkWindow* parent, WebKitColorChooserRequest* request, const PageDialogWording& wording);

}  // namespace shell::gtk
