#include "shell/shortcuts.h"

namespace shell {

KeyAction key_action(const KeyPress& key, bool in_find_bar) {
    const bool only_control = key.control && !key.shift && !key.alt && !key.super;
    if (only_control && key.key == "f") return KeyAction::OpenFind;
    if (only_control && key.key == "p") return KeyAction::Print;
    // Escape and Enter belong to the page unless the user is in the bar:
    // the page's own dialogs close with Escape too.
    if (!in_find_bar || key.control || key.alt || key.super) return KeyAction::None;
    if (key.key == "Escape" && !key.shift) return KeyAction::CloseFind;
    if (key.key == "Enter") return key.shift ? KeyAction::FindPrevious : KeyAction::FindNext;
    return KeyAction::None;
}

}  // namespace shell
