#include "app/sign_in_wording.h"

#include <glib.h>

#include <string>
#include <string_view>

namespace velmora {

namespace {

// The server's realm is its own text: a long one would stretch the dialog.
constexpr std::size_t kLongestRealm = 100;  // characters

// `text` as one line: control characters (line breaks among them) as
// spaces, none at its ends, cut to `max_chars` characters with "…" marking
// the cut.
std::string one_line(std::string_view text, std::size_t max_chars) {
    std::string flat;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
        const gunichar c = g_utf8_get_char_validated(at, end - at);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) break;  // not UTF-8: the rest is lost
        const char* next = g_utf8_next_char(at);
        if (g_unichar_iscntrl(c)) flat += ' ';
        else flat.append(at, next);
        at = next;
    }
    const auto first = flat.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    flat = flat.substr(first, flat.find_last_not_of(' ') - first + 1);
    std::size_t chars = 0;
    for (std::size_t i = 0; i < flat.size(); ++i) {
        if ((static_cast<unsigned char>(flat[i]) & 0xC0) == 0x80) continue;
        if (chars++ == max_chars) return flat.substr(0, i) + "…";
    }
    return flat;
}

}  // namespace

shell::SignInForm sign_in_form_for(const shell::SignInAsk& ask) {
    shell::SignInForm form;
    if (ask.proxy) {
        form.title = "Вход на прокси-сервер";
        form.message = "Прокси-сервер " + ask.host + ":" + std::to_string(ask.port) + " просит имя пользователя и пароль.";
    } else {
        form.title = "Вход на сервер";
        form.message = "Сервер " + ask.host + " просит имя пользователя и пароль.";
    }
    if (const std::string realm = one_line(ask.realm, kLongestRealm); !realm.empty())
        form.realm = "Сервер сообщает: «" + realm + "»";
    if (ask.unencrypted) form.warning = "Пароль будет передан без шифрования.";
    if (ask.wrong) form.error = "Неверное имя пользователя или пароль.";
    form.username_label = "Имя пользователя";
    form.password_label = "Пароль";
    form.remember_label = "Запомнить пароль";
    form.cancel = "Отмена";
    form.sign_in = "Войти";
    form.can_remember = ask.can_remember;
    return form;
}

shell::SignInForm on_sign_in(shell::App&, const shell::SignInAsk& ask) { return sign_in_form_for(ask); }

}  // namespace velmora
