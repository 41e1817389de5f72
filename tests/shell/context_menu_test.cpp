// What the page's context menu keeps.
#include "shell/context_menu.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Item = shell::ContextMenuItem;

TEST(ContextMenu, KeepsTheClipboardEditingSpellingAndLinkItemsThatWorkHere) {
    struct Case {
        Item item;
        bool offered;
    } cases[] = {
        {Item::Copy, true},
        {Item::Cut, true},
        {Item::Paste, true},
        {Item::PasteAsPlainText, true},
        {Item::SelectAll, true},
        {Item::CopyLink, true},
        {Item::CopyImage, true},
        {Item::SpellingGuess, true},
        {Item::NoSpellingGuesses, true},
        {Item::IgnoreSpelling, true},
        {Item::LearnSpelling, true},
        {Item::OpenLinkInNewWindow, true},  // decided as the page's own new window
        {Item::InspectElement, false},
        {Item::OpenLink, false},
        {Item::OpenImageInNewWindow, false},
        {Item::OpenFrameInNewWindow, false},
        {Item::OpenMediaInNewWindow, false},
        {Item::DownloadLink, false},
        {Item::DownloadImage, false},
        {Item::Back, false},
        {Item::Reload, false},
        {Item::MediaControl, false},
        {Item::TextStyle, false},
        {Item::Other, false},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::offers(c.item), c.offered) << static_cast<int>(c.item);
}

TEST(ContextMenu, SeparatorsStandOnlyBetweenKeptGroups) {
    struct Case {
        std::vector<Item> menu;
        std::vector<std::size_t> kept;
    } cases[] = {
        // A link: open, open in a new window, download, copy; then the developer's item.
        {{Item::OpenLink, Item::OpenLinkInNewWindow, Item::DownloadLink, Item::CopyLink, Item::Separator,
          Item::InspectElement},
         {1, 3}},
        // A misspelt word in an editable field.
        {{Item::SpellingGuess, Item::SpellingGuess, Item::Separator, Item::IgnoreSpelling, Item::LearnSpelling,
          Item::Separator, Item::Cut, Item::Copy, Item::Paste, Item::Separator, Item::SelectAll},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        // A group that loses every item leaves one separator between its neighbours.
        {{Item::Copy, Item::Separator, Item::Back, Item::Reload, Item::Separator, Item::SelectAll}, {0, 4, 5}},
        // Nothing left: nothing at all, not a lone separator.
        {{Item::Back, Item::Forward, Item::Separator, Item::Reload, Item::Separator, Item::InspectElement}, {}},
        {{Item::Separator, Item::Copy, Item::Separator}, {1}},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::offered_items(c.menu), c.kept);
}

}  // namespace
