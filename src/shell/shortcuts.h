// What a key pressed in a window means to the window itself rather than to
// its page: find in the page, print it, and the find bar's own keys. None of
// them is a menu item's accelerator. Every other key goes to the page.
#pragma once

#include <string_view>

namespace shell {

// A key as the backend read it: a letter in lower case as on the layout's
// Latin level ("f", whichever alphabet the user types in), or "Escape" or
// "Enter" (either Enter key), and the modifiers held.
struct KeyPress {
    std::string_view key;
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
};

enum class KeyAction {
    None,          // the page's key
    OpenFind,      // show the find bar and put the focus into it
    Print,         // the print dialog for the shown page
    CloseFind,     // hide the find bar; the focus goes back to the page
    FindNext,
    FindPrevious,
};

// `in_find_bar`: the focus is in the window's find bar.
KeyAction key_action(const KeyPress& key, bool in_find_bar);

}  // namespace shell
