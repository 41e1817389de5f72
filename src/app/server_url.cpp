#include "app/server_url.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <limits>

#include "shell/navigation.h"
#include "url/url.h"

namespace velmora {
namespace {

// Removes code points with the Unicode White_Space property from both ends.
// U+FEFF is not White_Space and stays. Ill-formed UTF-8 stops the trim.
std::string_view trim_white_space(std::string_view text) {
    const char* s = text.data();
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t prev = end;
        UChar32 c;
        U8_PREV(s, begin, prev, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = prev;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

bool is_mail_port(int port) {
    // SMTP, submission, POP3, IMAP (plain and over TLS) and ManageSieve:
    // what a mail user may well take for the server's port.
    for (int mail : {25, 110, 143, 465, 587, 993, 995, 4190})
        if (port == mail) return true;
    return false;
}

}  // namespace

std::string refused_port_message(int port) {
    const std::string n = std::to_string(port);
    if (is_mail_port(port))
        return "Порт " + n + " — это порт почтовой программы, а не веб-интерфейса; уточните адрес у администратора";
    return "Порт " + n + " — это порт другой службы, а не веб-интерфейса; уточните адрес у администратора";
}

shell::Result<std::string> normalize_server_url(std::string_view text) {
    const std::string invalid = "Некорректный адрес. Пример: " + std::string(kExampleServerUrl);
    // ICU's UTF-8 macros index with 32-bit integers; no real address is this long.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return shell::fail(invalid);
    }

    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty()) {
        return shell::fail("Укажите адрес сервера, например " + std::string(kExampleServerUrl));
    }

    std::optional<url::Url> url = url::parse(trimmed);
    if (!url) return shell::fail(invalid);
    if (url->scheme() != "http" && url->scheme() != "https") {
        return shell::fail("Поддерживаются только http:// и https:// адреса");
    }
    // The parser gives every http(s) URL a host; the test stays as a guard.
    if (!url->has_host()) return shell::fail("В адресе нет имени сервера");
    if (!url->username().empty() || !url->password().empty()) {
        return shell::fail("Не указывайте логин/пароль прямо в адресе сервера");
    }

    // An address the web engine would never load.
    if (auto port = shell::refused_port(url->href())) return shell::fail(refused_port_message(*port));

    url->clear_fragment();
    url->clear_query();
    std::string normalized = url->href();
    while (!normalized.empty() && normalized.back() == '/') normalized.pop_back();
    return normalized;
}

}  // namespace velmora
