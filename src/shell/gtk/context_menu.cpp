/*
 * Filters WebKit's context menu just before it appears. Each item is translated into the shell's
 * own ContextMenuItem kind, offered_items() picks the positions to keep, and the rest are removed
 * from WebKit's menu in place. What remains is still run by WebKit itself. The item that opens a
 * link in a new window also gets a listener, which tells the view's Window that the user chose it.
 */
#include "shell/gtk/context_menu.h"

#include <vector>

#include "shell/context_menu.h"
#include "shell/gtk/web_window.h"

namespace shell::gtk {

namespace {

ContextMenuItem kind_of(WebKitContextMenuItem* item) {
    using Item = ContextMenuItem;
    // Asked first because a separator has no stock action and would come out of the switch as
    // Other.
    if (webkit_context_menu_item_is_separator(item)) return Item::Separator;
    switch (webkit_context_menu_item_get_stock_action(item)) {
        case WEBKIT_CONTEXT_MENU_ACTION_COPY: return Item::Copy;
        case WEBKIT_CONTEXT_MENU_ACTION_CUT: return Item::Cut;
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE: return Item::Paste;
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT: return Item::PasteAsPlainText;
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE: return Item::Delete;
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return Item::SelectAll;
        case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI: return Item::InsertEmoji;
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD: return Item::CopyLink;
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD: return Item::CopyImage;
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD: return Item::CopyImageAddress;
        // Video and audio share one kind here and in the cases below, so the shell decides on them
        // together.
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD: return Item::CopyMediaAddress;
        case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS: return Item::SpellingGuess;
        case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND: return Item::NoSpellingGuesses;
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING: return Item::IgnoreSpelling;
        case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING: return Item::LearnSpelling;
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR: return Item::IgnoreGrammar;
        // WebKit asks the page's own "create" for it, which the shell decides.
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW: return Item::OpenLinkInNewWindow;
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK: return Item::OpenLink;
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW: return Item::OpenImageInNewWindow;
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW: return Item::OpenFrameInNewWindow;
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW: return Item::OpenMediaInNewWindow;
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK: return Item::DownloadLink;
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK: return Item::DownloadImage;
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK: return Item::DownloadMedia;
        case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK: return Item::Back;
        case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD: return Item::Forward;
        case WEBKIT_CONTEXT_MENU_ACTION_STOP: return Item::Stop;
        case WEBKIT_CONTEXT_MENU_ACTION_RELOAD: return Item::Reload;
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: return Item::InspectElement;
        // Playback actions are offered or dropped as a group: the shell can't tell play from mute
        // by the kind.
        case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS:
        case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP:
        case WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN:
        case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY:
        case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE:
        case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE: return Item::MediaControl;
        case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU:
        case WEBKIT_CONTEXT_MENU_ACTION_BOLD:
        case WEBKIT_CONTEXT_MENU_ACTION_ITALIC:
        case WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE:
        case WEBKIT_CONTEXT_MENU_ACTION_OUTLINE: return Item::TextStyle;
        case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
        case WEBKIT_CONTEXT_MENU_ACTION_UNICODE: return Item::InputMethods;
        // Items without a stock action, and stock actions not listed above, end up here, so
        // offered_items() still gets one kind for every item.
        default: return Item::Other;
    }
}

// WebKit runs the item itself, by asking the view for a new window.
void on_link_to_new_window(GSimpleAction*, GVariant*, gpointer view) {
    // The window is looked up when the item is activated, not when the menu opens. A view that
    // belongs to no window reports nothing.
    if (Window* window = WebWindow::of(WEBKIT_WEB_VIEW(view))) window->link_to_new_window_chosen();
}

// Removes what the shell does not offer; an empty menu is not shown at all.
gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    // Two parallel lists: kinds[i] describes items[i]. They are filled before anything is removed,
    // because removing an item changes the GList being walked.
    std::vector<WebKitContextMenuItem*> items;
    std::vector<ContextMenuItem> kinds;
    for (GList* l = webkit_context_menu_get_items(menu); l != nullptr; l = l->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(l->data);
        items.push_back(item);
        kinds.push_back(kind_of(item));
    }
    // The result holds positions in kinds, not kinds, so two items of the same kind can be treated
    // differently. Separators are passed in as well.
    const std::vector<std::size_t> kept = offered_items(kinds);
    // Turns the positions into one flag per item. With three items and kept holding only 2, keep
    // is false, false, true: the first two are removed and the third stays. Each position must be
    // below items.size(), as nothing here checks it.
    std::vector<bool> keep(items.size(), false);
    for (std::size_t i : kept) keep[i] = true;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!keep[i]) {
            // Removal goes by pointer, so the indices of the items still to come don't shift.
            webkit_context_menu_remove(menu, items[i]);
        } else if (kinds[i] == ContextMenuItem::OpenLinkInNewWindow) {
            // The request WebKit then makes goes through the page's process first,
            // so the window hears of the choice before it.
            GAction* action = webkit_context_menu_item_get_gaction(items[i]);
            // The listener is tied to the view and disconnected when the view is finalized, so
            // on_link_to_new_window doesn't get a dead pointer. It runs in addition to WebKit's
            // own handling and doesn't replace it.
            if (action != nullptr)
                g_signal_connect_object(action, "activate", G_CALLBACK(on_link_to_new_window), view, G_CONNECT_DEFAULT);
        }
    }
    // TRUE tells WebKit that the menu was dealt with, so none is shown. FALSE lets it show the
    // menu as trimmed above.
    return kept.empty();
}

}  // namespace

// Call it once per view: a second connection would run the filter again and report a chosen link
// twice. The handler needs no user data, since the window is found from the view.
void offer_only_what_works(WebKitWebView* view) {
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace shell::gtk
