// A question of the shell's as a modal GTK message dialog over a window,
// with the shell's two answers as its buttons.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "shell/notice.h"

namespace shell::gtk {

// Reports the answer once: true for yes; false for no, or when the dialog
// was dismissed or went with its window.
void ask(GtkWindow* parent, const Question& question, std::function<void(bool)> answered);

}  // namespace shell::gtk
