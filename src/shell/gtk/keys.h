// GDK key events in the shell's terms, for shell::key_action.
#pragma once

#include <gtk/gtk.h>

#include "shell/shortcuts.h"

namespace shell::gtk {

// The key and modifiers of a key press. A letter is named as on the
// layout's Latin level, so that Ctrl+F is Ctrl+F on a Russian layout too.
KeyPress key_press_of(const GdkEventKey* event);

// Whether the key types or deletes text, or is a modifier on its own (the
// start of a capital letter or of a shortcut): the key of someone typing.
bool types_text(const GdkEventKey* event);

}  // namespace shell::gtk
