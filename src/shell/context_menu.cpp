#include "shell/context_menu.h"

namespace shell {

bool offers(ContextMenuItem item) {
    using Item = ContextMenuItem;
    switch (item) {
        case Item::Copy:
        case Item::Cut:
        case Item::Paste:
        case Item::PasteAsPlainText:
        case Item::Delete:
        case Item::SelectAll:
        case Item::InsertEmoji:
        case Item::CopyLink:
        case Item::CopyImage:
        case Item::CopyImageAddress:
        case Item::CopyMediaAddress:
        case Item::SpellingGuess:
        case Item::NoSpellingGuesses:
        case Item::IgnoreSpelling:
        case Item::LearnSpelling:
        case Item::IgnoreGrammar:
        case Item::OpenLinkInNewWindow:
            return true;
        default:
            // Developer tools, windows the web view would open and fill by
            // itself, history, downloads around the page's own, media and
            // style controls, and whatever is not known.
            return false;
    }
}

std::vector<std::size_t> offered_items(std::span<const ContextMenuItem> items) {
    std::vector<std::size_t> kept;
    bool separator_due = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == ContextMenuItem::Separator) {
            separator_due = !kept.empty();
            continue;
        }
        if (!offers(items[i])) continue;
        if (separator_due) {
            // The last separator before this item marks the group's start.
            std::size_t sep = i;
            while (items[sep] != ContextMenuItem::Separator) --sep;
            kept.push_back(sep);
            separator_due = false;
        }
        kept.push_back(i);
    }
    return kept;
}

}  // namespace shell
