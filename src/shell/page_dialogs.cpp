#include "shell/page_dialogs.h"

#include "url/url.h"

namespace shell {

PageDialogWording plain_page_dialog_wording() {
    PageDialogWording wording;
    wording.title = [](std::string_view host) {
        return host.empty() ? std::string("The page says") : "The page at " + std::string(host) + " says";
    };
    wording.ok = "OK";
    wording.cancel = "Cancel";
    wording.leave_question = "Leave this page?";
    wording.leave_detail = "Changes you made may not be saved.";
    wording.stay = "Stay";
    wording.leave = "Leave";
    wording.choose_file = "Choose a file";
    wording.choose_files = "Choose files";
    wording.open = "Open";
    wording.choose_colour = "Choose a colour";
    wording.select = "Select";
    return wording;
}

std::string page_dialog_title(const PageDialogWording& wording, std::string_view origin) {
    // The host alone: a page may dress its path or query up as something
    // else, and the port tells the user nothing.
    const auto parsed = url::parse(origin);
    const std::string host = parsed && parsed->has_host() ? std::string(parsed->hostname()) : std::string();
    return wording.title ? wording.title(host) : host;
}

}  // namespace shell
