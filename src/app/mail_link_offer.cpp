/*
 * Turns a page's offer into a question with two buttons and carries out a yes in two steps. The
 * template is saved first, and the desktop is asked to use the app for mailto: links only once
 * that has succeeded.
 */
#include "app/mail_link_offer.h"

#include "app/mail_handler.h"

namespace velmora {

shell::Notice mail_link_offer(std::function<void(shell::Window&)> accept) {
    shell::Notice notice;
    notice.text = "Открывать ссылки mailto: в velmora?";
    notice.actions = {{"Открывать", std::move(accept)}, {"Не сейчас", [](shell::Window&) {}}};
    notice.answered_by_action = true;
    return notice;
}

shell::Notice mail_link_failure(bool kept, const std::string& reason) {
    return {shell::Notice::Kind::Error,
            kept ? "Не удалось сделать velmora программой для ссылок mailto: " + reason
                 : "Не удалось запомнить адрес для ссылок mailto: " + reason,
            {}};
}

void on_mail_link_offer(shell::App& app, shell::Window& window, const shell::HandlerRegistration& registration) {
    // The button may be pressed after this function has returned, so the template is copied; `app`
    // is held by reference and must outlive the notice.
    auto accept = [&app, url_template = registration.url_template](shell::Window& asked) {
        const DataDirLookup data_dir = [&app] { return app.path().app_data_dir(); };
        if (auto kept = save_mail_handler(data_dir, url_template); !kept) {
            asked.notify(mail_link_failure(false, kept.error()));
            return;
        }
        // A failure here leaves the template saved, hence `kept` is true.
        if (auto made = app.become_default_handler("mailto"); !made) asked.notify(mail_link_failure(true, made.error()));
    };
    // The same offer again replaces the one in view.
    window.notify(mail_link_offer(std::move(accept)));
}

}  // namespace velmora
