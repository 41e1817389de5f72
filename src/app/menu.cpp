#include "app/menu.h"

#include "app/connection_page.h"
#include "shell/app.h"

namespace velmora {

shell::Result<void> setup_menu(shell::App& app) {
    auto main_menu = shell::SubmenuBuilder("velmora")
                         .text(std::string(kServerSettingsItem), "Настройки сервера…")
                         .separator()
                         .text(std::string(kQuitAppItem), "Выход")
                         .build();
    if (!main_menu) return shell::fail(main_menu.error());
    auto view_menu = shell::SubmenuBuilder("Вид").text(std::string(kReloadViewItem), "Обновить").build();
    if (!view_menu) return shell::fail(view_menu.error());
    auto menu = shell::MenuBuilder().item(std::move(*main_menu)).item(std::move(*view_menu)).build();
    if (!menu) return shell::fail(menu.error());
    return app.set_menu(*menu);
}

void on_menu_event(shell::App& app, const shell::MenuEvent& event) {
    if (event.id == kQuitAppItem) {
        // Pages keep their unsaved work: each is asked first (a second
        // "Выход", or a page that does not answer, ends the app at once).
        app.quit(0);
    } else if (event.id == kReloadViewItem) {
        // The shell loads, not the page: a page that hangs, loops on dialogs
        // or lost its process cannot keep the user from either item.
        if (shell::Window* window = app.get_window(kMainWindow)) window->reload();
    } else if (event.id == kServerSettingsItem) {
        // The lock is released before the window is asked for anything.
        const std::string target = settings_page_url(remembered_page(app));
        if (shell::Window* window = app.get_window(kMainWindow)) window->load(target);
    }
}

}  // namespace velmora
