/*
 * Turns what the shell knows about a certificate request or a card's PIN prompt into the Russian
 * text of the two dialogs. The two form builders depend only on their argument, and the hooks
 * taking the app pass the request straight to them. The company's preselected certificate takes
 * another path: it is read from the system configuration directories through the config code.
 */
#include "app/certificate_wording.h"

#include <chrono>
#include <cstdio>

#include "app/config.h"
#include "shell/app.h"

namespace velmora {

std::string certificate_date(std::int64_t seconds) {
    using namespace std::chrono;
    // Rounds down to the UTC day, so the time of day is dropped: 1830297599 gives 31.12.2027, and
    // one second later gives 01.01.2028.
    const year_month_day day{floor<days>(sys_seconds{std::chrono::seconds{seconds}})};
    char text[16];
    std::snprintf(text, sizeof text, "%02u.%02u.%04d", static_cast<unsigned>(day.day()),
                  static_cast<unsigned>(day.month()), static_cast<int>(day.year()));
    return text;
}

shell::CertificateForm certificate_form_for(const shell::CertificateAsk& ask) {
    shell::CertificateForm form;
    form.title = "Сертификат для входа";
    form.message = "Сервер " + ask.host + " просит сертификат для входа.";
    for (const shell::ClientCertificate& certificate : ask.certificates) {
        const std::string name = shell::common_name(certificate.subject);
        const std::string issuer = shell::common_name(certificate.issuer);
        // A certificate whose end equals the present moment already counts as expired. It still
        // gets a row, marked as not usable and with the date it ran out.
        const bool usable = certificate.not_after > ask.now;
        std::string details = "Выдан: " + (issuer.empty() ? certificate.issuer : issuer) + " — ";
        details += usable ? "действует до " + certificate_date(certificate.not_after)
                          : "срок действия истёк " + certificate_date(certificate.not_after);
        if (!certificate.token.empty()) details += " — карта «" + certificate.token + "»";
        // A subject without a common name is shown whole, so the row is not left nameless; the
        // issuer above is treated the same way.
        form.rows.push_back({certificate.id, name.empty() ? certificate.subject : name, std::move(details), usable});
    }
    form.empty = "Сертификатов не найдено. Вставьте карту или выберите файл сертификата.";
    form.choose_file = "Выбрать файл…";
    form.file_title = "Файл сертификата";
    form.file_password_title = "Пароль файла сертификата";
    // The braces stay in the text as they are: no file name is known here.
    form.file_password_message = "Введите пароль файла «{file}»";
    form.file_password_label = "Пароль";
    form.wrong_file_password = "Неверный пароль.";
    form.unreadable_file = "В файле нет сертификата с ключом.";
    form.cancel = "Отмена";
    form.choose = "Выбрать";
    return form;
}

shell::PinForm pin_form_for(const shell::PinChallenge& challenge) {
    shell::PinForm form;
    form.title = "PIN-код карты";
    form.message = "Введите PIN-код карты «" + challenge.token + "»";
    form.pin_label = "PIN-код";
    form.cancel = "Отмена";
    form.ok = "Войти";
    // A locked card overrides the rest: the early return leaves out the retry error and the
    // remaining tries, even when those flags are set too.
    if (challenge.locked) {
        form.locked = true;
        form.message = "Карта заблокирована";
        form.error = "PIN-код вводился неверно слишком много раз. Обратитесь к администратору.";
        form.cancel = "Закрыть";
        return form;
    }
    if (challenge.retry) form.error = "Неверный PIN-код.";
    // The last try is tested first, so when both flags are set the exact count wins over the
    // vaguer warning.
    if (challenge.final_try) form.tries = "Осталось попыток: 1";
    else if (challenge.few_tries) form.tries = "Осталось мало попыток";
    return form;
}

shell::CertificateForm on_certificate_chooser(shell::App&, const shell::CertificateAsk& ask) {
    return certificate_form_for(ask);
}

shell::PinForm on_certificate_pin(shell::App&, const shell::PinChallenge& challenge) {
    return pin_form_for(challenge);
}

shell::CertificatePreselection company_certificate(const shell::App& app) {
    // The lambda borrows the app only for the length of this call; the first directory that has a
    // settings file decides, even if it names no certificate.
    return read_certificate_preselection([&app] { return app.path().app_system_config_dirs(); });
}

}  // namespace velmora
