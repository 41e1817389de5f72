/*
 * Turns a GDK key event into the shell's KeyPress and tells typing from other keys. key_press_of
 * reads the modifiers from the event state, names Escape and Enter itself, and otherwise asks
 * latin_keyval for a Latin letter on the pressed key. types_text judges the event's own keyval,
 * without that search.
 */
#include "shell/gtk/keys.h"

#include <memory>

#include "shell/linux/glib_ptr.h"

namespace shell::gtk {

namespace {

bool is_latin_letter(guint keyval) {
    return (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) || (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z);
}

// The Latin letter on the same physical key, when the active layout gives another alphabet.
guint latin_keyval(const GdkEventKey* event) {
    if (is_latin_letter(event->keyval)) return event->keyval;
    GdkKeymapKey* raw_keys = nullptr;
    guint* raw_keyvals = nullptr;
    gint count = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
    if (!gdk_keymap_get_entries_for_keycode(keymap, event->hardware_keycode, &raw_keys, &raw_keyvals, &count))
        return event->keyval;
    std::unique_ptr<GdkKeymapKey, GFreeDeleter> keys(raw_keys);
    std::unique_ptr<guint, GFreeDeleter> keyvals(raw_keyvals);
    // The entries cover the key's groups and levels: with Russian active beside a Latin layout,
    // the key that gives a Cyrillic letter also lists "f" or "F". Either case will do, as
    // key_press_of lowers it.
    for (gint i = 0; i < count; ++i)
        if (is_latin_letter(keyvals.get()[i])) return keyvals.get()[i];
    return event->keyval;
}

}  // namespace

KeyPress key_press_of(const GdkEventKey* event) {
    const GdkModifierType state =
        static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
    KeyPress key;
    key.control = (state & GDK_CONTROL_MASK) != 0;
    key.shift = (state & GDK_SHIFT_MASK) != 0;
    key.alt = (state & GDK_MOD1_MASK) != 0;
    key.super = (state & (GDK_SUPER_MASK | GDK_META_MASK | GDK_HYPER_MASK)) != 0;
    switch (event->keyval) {
        case GDK_KEY_Escape:
            key.key = "Escape";
            return key;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            key.key = "Enter";
            return key;
        default:
            break;
    }
    const guint letter = latin_keyval(event);
    if (is_latin_letter(letter)) {
        // GDK's names of the letters are static text.
        key.key = gdk_keyval_name(gdk_keyval_to_lower(letter));
    }
    return key;
}

bool types_text(const GdkEventKey* event) {
    if (event->is_modifier) return true;
    // Shift is not in this test, so Shift+A still counts as typing while Ctrl+A does not.
    if ((event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK)) != 0) return false;
    switch (event->keyval) {
        case GDK_KEY_BackSpace:
        case GDK_KEY_Delete:
        case GDK_KEY_KP_Delete:
            return true;
        default:
            // Keys without a character, such as the arrows, convert to 0, which is not printable.
            return g_unichar_isprint(gdk_keyval_to_unicode(event->keyval));
    }
}

}  // namespace shell::gtk
