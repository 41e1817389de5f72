/*
 * Fills the shell's dialog wording with fixed Russian texts; only the title varies, through a
 * function that takes the page's host.
 */
#include "app/dialog_wording.h"

#include <string>

namespace velmora {

shell::PageDialogWording dialog_wording() {
    shell::PageDialogWording wording;
    wording.title = [](std::string_view host) {
        // Without a host the title drops the name, which would otherwise leave two spaces between
        // the words.
        if (host.empty()) return std::string("Страница сообщает");
        return "Страница " + std::string(host) + " сообщает";
    };
    wording.ok = "ОК";
    wording.cancel = "Отмена";
    wording.leave_question = "Покинуть страницу?";
    wording.leave_detail = "Введённые данные могут не сохраниться.";
    wording.stay = "Остаться";
    wording.leave = "Покинуть";
    wording.choose_file = "Выбор файла";
    wording.choose_files = "Выбор файлов";
    wording.open = "Открыть";
    wording.choose_colour = "Выбор цвета";
    wording.select = "Выбрать";
    return wording;
}

}  // namespace velmora
