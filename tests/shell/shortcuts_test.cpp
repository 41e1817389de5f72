// Which keys the window keeps for itself and which go to the page.
#include "shell/shortcuts.h"

#include <gtest/gtest.h>

namespace {

using shell::KeyAction;
using shell::KeyPress;

TEST(Shortcuts, FindAndPrintAnywhereEscapeAndEnterOnlyInTheFindBar) {
    struct Case {
        KeyPress key;
        bool in_find_bar;
        KeyAction action;
    } cases[] = {
        {{"f", true}, false, KeyAction::OpenFind},
        {{"f", true}, true, KeyAction::OpenFind},  // again: back into the entry
        {{"p", true}, false, KeyAction::Print},
        {{"p", true}, true, KeyAction::Print},
        {{"f"}, false, KeyAction::None},               // typing an "f"
        {{"f", true, true}, false, KeyAction::None},   // Ctrl+Shift+F is the page's
        {{"p", true, false, true}, false, KeyAction::None},  // Ctrl+Alt+P
        {{"f", true, false, false, true}, false, KeyAction::None},
        {{"Escape"}, true, KeyAction::CloseFind},
        {{"Escape"}, false, KeyAction::None},  // the page's dialogs close with Escape
        {{"Enter"}, true, KeyAction::FindNext},
        {{"Enter", false, true}, true, KeyAction::FindPrevious},
        {{"Enter"}, false, KeyAction::None},
        {{"Enter", true}, true, KeyAction::None},
        {{"a"}, true, KeyAction::None},  // typed into the entry
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::key_action(c.key, c.in_find_bar), c.action)
            << c.key.key << " ctrl=" << c.key.control << " shift=" << c.key.shift << " alt=" << c.key.alt
            << " super=" << c.key.super << " in bar=" << c.in_find_bar;
}

}  // namespace
