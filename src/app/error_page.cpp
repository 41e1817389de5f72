/*
 * Builds the page shown in place of one that failed to load. The hook on_load_failed turns the
 * remembered connection page into a settings address and passes it on with the failure. The
 * failure's kind picks the Russian texts, its address gives both the visible text and the retry
 * link, and a single scan of the compiled-in template puts these values in place of the
 * placeholders. Nothing is kept between calls.
 */
#include "app/error_page.h"

#include "app/connection_page.h"
#include "app/server_url.h"
#include "shell/markup.h"
#include "url/url.h"

namespace velmora {

// The page's markup, compiled in from error_page.html.
extern const std::string_view error_page_html;

namespace {

using Kind = shell::LoadFailure::Kind;

struct Wording {
    std::string heading;  // what kind of trouble, above the title
    std::string title;
    std::string reason;
};

constexpr std::string_view kNoConnection = "Нет связи с сервером";

// Picks the texts by the failure's kind alone, except for a refused port, where the address
// supplies the number. The results are plain text; error_page escapes them.
Wording wording(const shell::LoadFailure& failure) {
    switch (failure.kind) {
        case Kind::NameNotFound:
            return {std::string(kNoConnection), "Сервер не найден",
                    "Имя сервера не удалось найти. Проверьте подключение к сети; если оно в порядке, возможно, "
                    "адрес сервера изменился."};
        case Kind::TimedOut:
            return {std::string(kNoConnection), "Сервер не ответил вовремя",
                    "Сервер слишком долго не отвечает. Попробуйте ещё раз чуть позже."};
        case Kind::Certificate:
            return {"Соединение не защищено", "Сертификату сервера нет доверия",
                    "Сертификат сервера не подтверждён ни одним центром сертификации, которому доверяет эта "
                    "система, поэтому страница не открыта: соединение может быть подменено. Доверие берётся из "
                    "системного хранилища сертификатов; если у вашей компании свой центр сертификации, попросите "
                    "администратора установить его сертификат в систему."};
        case Kind::Unshowable:
            return {"Ошибка сервера", "Сервер ответил ошибкой",
                    "Сервер ответил, но его ответ не удаётся показать. Попробуйте ещё раз; если ошибка "
                    "повторяется, сообщите администратору."};
        case Kind::ServerError:
            return {"Ошибка сервера", "Сервер временно не работает",
                    "Сервер ответил, что не может сейчас открыть страницу: возможно, он перезапускается. "
                    "Страница откроется сама, как только сервер снова заработает."};
        case Kind::NoPage:
            return {"Ошибка сервера", "Сервер не вернул страницу",
                    "Сервер ответил, но вместо страницы прислал пустой ответ или файл. Проверьте адрес сервера; "
                    "если он верен, сообщите администратору."};
        // The port is read back out of the failed address. When none comes back, the reason falls
        // back to asking the administrator for the right address.
        case Kind::RefusedPort: {
            auto port = shell::refused_port(failure.url);
            return {"Неверный адрес", "Этот адрес не ведёт к веб-интерфейсу",
                    port ? refused_port_message(*port) + "." : std::string("Уточните адрес у администратора.")};
        }
        case Kind::ClientCertificate:
            return {"Нет доступа", "Сервер требует сертификат для входа",
                    "Сервер пускает только с сертификатом пользователя, а сертификат не был выбран или сервер "
                    "его не принял. Вставьте карту, если сертификат на ней, и нажмите «Повторить», чтобы выбрать "
                    "сертификат ещё раз."};
        // These kinds leave the switch for the general text after it, which also catches a value
        // that matches no case.
        case Kind::Unreachable:
        case Kind::Cancelled:
            break;
    }
    return {std::string(kNoConnection), "Сервер недоступен",
            "Не удалось подключиться к серверу: он выключен или недоступен из вашей сети. Если пропала сеть, "
            "страница откроется сама, когда она появится."};
}

// The failed address without its fragment: a link to the same address with a
// fragment would only scroll this page.
std::string retry_address(const std::string& url) {
    auto parsed = url::parse(url);
    // An address that does not parse goes into the link unchanged, with any fragment it has.
    if (!parsed) return url;
    parsed->clear_fragment();
    return parsed->href();
}

}  // namespace

std::string error_page(const shell::LoadFailure& failure, std::string_view settings_url) {
    const Wording words = wording(failure);
    // Each value is escaped here because the loop below pastes it into the markup as it stands. A
    // new placeholder in the template needs a row here, or its name shows up on the page.
    const std::string fields[][2] = {
        {"{{heading}}", shell::escape_markup(words.heading)},
        {"{{title}}", shell::escape_markup(words.title)},
        {"{{reason}}", shell::escape_markup(words.reason)},
        {"{{address}}", shell::escape_markup(failure.url)},
        {"{{retry}}", shell::escape_markup(retry_address(failure.url))},
        {"{{settings}}", shell::escape_markup(settings_url)},
    };
    // One pass over the template: a value that looks like a placeholder stays text.
    std::string out;
    std::string_view rest = error_page_html;
    while (!rest.empty()) {
        const auto open = rest.find("{{");
        // With no further "{{", open is npos and substr takes the whole tail, so the break below
        // loses nothing.
        out += rest.substr(0, open);
        if (open == std::string_view::npos) break;
        rest.remove_prefix(open);
        bool replaced = false;
        for (const auto& [name, value] : fields) {
            // Every name ends in "}}", so none is the beginning of another and the order of the
            // rows does not matter.
            if (rest.starts_with(name)) {
                out += value;
                rest.remove_prefix(name.size());
                replaced = true;
                break;
            }
        }
        // An unknown "{{" is copied out and stepped over; otherwise the next find would stop at
        // the same place for ever. "{{x}}" thus comes out unchanged, its "x}}" copied as ordinary
        // text in the next round.
        if (!replaced) {
            out += "{{";
            rest.remove_prefix(2);
        }
    }
    return out;
}

std::string retry_status(std::optional<int> seconds) {
    // No number means the attempt is already running; zero is still a number and reads as "через 0
    // с".
    if (!seconds) return "Подключаемся…";
    return "Повторим попытку через " + std::to_string(*seconds) + " с";
}

// The settings address is worked out afresh at each failure, so it follows the page remembered at
// that moment. The optional is filled for every kind of failure.
std::optional<std::string> on_load_failed(shell::App& app, const shell::LoadFailure& failure) {
    return error_page(failure, settings_page_url(remembered_page(app)));
}

}  // namespace velmora
