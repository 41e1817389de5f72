// What the window's own dialogs for its page say: the page's alerts,
// confirms and prompts, its leave check ("leave this page?"), and the
// choosers of its file and colour fields. The words are the program's; the
// shell's own are plain English. The engine's built-in dialogs are never
// shown: their words follow the process's locale, which is not the app's.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace shell {

struct PageDialogWording {
    // The title of an alert, confirm or prompt of a page on `host` (empty
    // for a page without one, such as an inline document).
    std::function<std::string(std::string_view host)> title;
    std::string ok;
    std::string cancel;
    // The leave check: its question, the line below it and its answers.
    std::string leave_question;
    std::string leave_detail;
    std::string stay;
    std::string leave;
    // The chooser of a file field: its title for one file and for several,
    // and the answer that takes the choice.
    std::string choose_file;
    std::string choose_files;
    std::string open;
    // The chooser of a colour field, and its answer.
    std::string choose_colour;
    std::string select;
};

// The shell's own wording, in English.
PageDialogWording plain_page_dialog_wording();

// The title of a page's alert, confirm or prompt when the window's top
// document is of `origin` (serialised; "null" for an opaque one): named by
// its host, never by the rest of its address.
std::string page_dialog_title(const PageDialogWording& wording, std::string_view origin);

}  // namespace shell
