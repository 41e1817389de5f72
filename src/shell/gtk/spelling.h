// Spell checking of the pages' editable fields.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/spelling.h"

namespace shell::gtk {

// Turns WebKit's spell checker on for every view of `context`, with the
// user's languages (shell::spelling_languages); off when no dictionary fits.
void check_spelling(WebKitWebContext* context, const SpellingSetup& setup);

}  // namespace shell::gtk
