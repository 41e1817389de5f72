// The application menu in GTK terms: a GMenu whose items all name one
// parameterised action, "app.menu-item", with the item's id as its target.
#pragma once

#include <gtk/gtk.h>

#include "shell/linux/glib_ptr.h"
#include "shell/menu.h"

namespace shell {
class Host;
}

namespace shell::gtk {

// Registers "menu-item" on the application: activating it hands the id to the app.
void add_menu_action(GtkApplication* application, Host& host);

// The menu as a model; separators become the boundaries of sections.
GObjectPtr<GMenu> menu_model(const Menu& menu);

}  // namespace shell::gtk
