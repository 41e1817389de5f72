// What the page's context menu offers: only what works in this app. The
// backend names each item of the web view's menu by its kind; the shell
// decides which stay.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace shell {

enum class ContextMenuItem {
    Separator,
    // Editing and the clipboard.
    Copy,
    Cut,
    Paste,
    PasteAsPlainText,
    Delete,
    SelectAll,
    InsertEmoji,
    CopyLink,
    CopyImage,
    CopyImageAddress,
    CopyMediaAddress,
    // Spelling of an editable field.
    SpellingGuess,
    NoSpellingGuesses,
    IgnoreSpelling,
    LearnSpelling,
    IgnoreGrammar,
    // A link in a new window: the page's own new-window request, decided as
    // window.open() is (the saved server's origin inside, others outside).
    OpenLinkInNewWindow,
    // Opening in this window, or in a window the web view would make itself.
    OpenLink,
    OpenImageInNewWindow,
    OpenFrameInNewWindow,
    OpenMediaInNewWindow,
    // Saving past the page's own downloads.
    DownloadLink,
    DownloadImage,
    DownloadMedia,
    // History and loading: the app's menu reloads.
    Back,
    Forward,
    Stop,
    Reload,
    InspectElement,
    MediaControl,  // play, pause, mute, loop, controls, full screen
    TextStyle,     // the font menu, bold, italic…
    InputMethods,  // the toolkit's input-method and control-character menus
    Other,         // anything the backend cannot name
};

// Whether an item of this kind is offered (separators are placed apart).
bool offers(ContextMenuItem item);

// The positions of the items that stay, in order: the offered items, with a
// separator only between two groups of them (none first, last or twice).
std::vector<std::size_t> offered_items(std::span<const ContextMenuItem> items);

}  // namespace shell
