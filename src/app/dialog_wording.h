// What the window's dialogs for its pages say, in Russian, whatever the
// user's locale.
#pragma once

#include "shell/page_dialogs.h"

namespace velmora {

shell::PageDialogWording dialog_wording();

}  // namespace velmora
