/*
 * Builds a GMenu from the shell's Menu and routes its activations back to the Host. The items
 * share one action and differ in their target, so a single handler serves them: GTK passes the
 * chosen id to on_activate, which wraps it in a MenuEvent.
 */
#include "shell/gtk/menu_bar.h"

#include "shell/backend.h"

namespace shell::gtk {

namespace {

constexpr const char* kAction = "menu-item";
constexpr const char* kDetailedAction = "app.menu-item";

void on_activate(GSimpleAction*, GVariant* parameter, gpointer host) {
    static_cast<Host*>(host)->menu_event(MenuEvent{g_variant_get_string(parameter, nullptr)});
}

}  // namespace

void add_menu_action(GtkApplication* application, Host& host) {
    auto action = adopt(g_simple_action_new(kAction, G_VARIANT_TYPE_STRING));
    // The host is kept as a bare pointer, so it has to outlive the action's use.
    g_signal_connect(action.get(), "activate", G_CALLBACK(on_activate), &host);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action.get()));
}

GObjectPtr<GMenu> menu_model(const Menu& menu) {
    auto bar = adopt(g_menu_new());
    for (const Submenu& sub : menu.submenus) {
        auto items = adopt(g_menu_new());
        auto section = adopt(g_menu_new());
        for (const MenuEntry& entry : sub.entries) {
            if (entry.separator) {
                g_menu_append_section(items.get(), nullptr, G_MENU_MODEL(section.get()));
                section = adopt(g_menu_new());
                continue;
            }
            auto item = adopt(g_menu_item_new(entry.text.c_str(), nullptr));
            g_menu_item_set_action_and_target_value(item.get(), kDetailedAction,
                                                    g_variant_new_string(entry.id.c_str()));
            g_menu_append_item(section.get(), item.get());
        }
        // No separator closes the last run of entries, so it is appended here: a, separator, b
        // gives two sections.
        g_menu_append_section(items.get(), nullptr, G_MENU_MODEL(section.get()));
        g_menu_append_submenu(bar.get(), sub.title.c_str(), G_MENU_MODEL(items.get()));
    }
    return bar;
}

}  // namespace shell::gtk
