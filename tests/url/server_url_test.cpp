// The server address rules: trimming, the refusals in their order, and
// the normalised form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/server_url.h"

namespace {

using velmora::kExampleServerUrl;
using velmora::normalize_server_url;

const std::string kEmpty = "Укажите адрес сервера, например https://mail.company.ru";
const std::string kInvalid = "Некорректный адрес. Пример: https://mail.company.ru";
const std::string kScheme = "Поддерживаются только http:// и https:// адреса";
const std::string kCredentials = "Не указывайте логин/пароль прямо в адресе сервера";
// "В адресе нет имени сервера" cannot be produced by any text: the parser
// gives every http and https URL a host, and the scheme test comes first.

struct Case {
    const char* input;
    std::string expected;  // the normalised address, or the message
    bool ok;
};

Case ok(const char* input, std::string address) { return {input, std::move(address), true}; }
Case refused(const char* input, std::string message) { return {input, std::move(message), false}; }

TEST(NormalizeServerUrl, RulesInOrder) {
    const std::vector<Case> cases = {
        // 1: empty after trimming by White_Space, not only ASCII spaces.
        refused("", kEmpty),
        refused(" \t\r\n\v\f ", kEmpty),
        refused("\u00A0\u2003\u3000\u2028\u0085", kEmpty),
        // 2: not an absolute URL.
        refused("mail.company.ru", kInvalid),
        refused("https://", kInvalid),
        refused("192.168.0.1:8080", kInvalid),  // a scheme cannot begin with a digit
        refused("https://mail.company.ru:65536", kInvalid),
        refused("https://mail company.ru", kInvalid),
        refused("https://user@", kInvalid),
        refused("\uFEFFhttps://mail.company.ru", kInvalid),  // U+FEFF is not White_Space
        // 3: scheme other than http or https, even one read from "host:port".
        refused("mail.company.ru:8443", kScheme),
        refused("ftp://files.company.ru", kScheme),
        refused("file:///etc/hosts", kScheme),
        refused("mailto:admin@company.ru", kScheme),
        refused("ftp://user:pw@files.company.ru", kScheme),  // the scheme test comes first
        // 5: credentials.
        refused("https://user@mail.company.ru", kCredentials),
        refused("https://user:secret@mail.company.ru", kCredentials),
        refused("https://:secret@mail.company.ru", kCredentials),
        // 6: a port the web engine never connects to, which a mail user may well type.
        refused("https://mail.company.ru:993",
                "Порт 993 — это порт почтовой программы, а не веб-интерфейса; уточните адрес у администратора"),
        refused("mail.company.ru:587", kScheme),  // read as a scheme first, as before
        refused("http://mail.company.ru:6000/web",
                "Порт 6000 — это порт другой службы, а не веб-интерфейса; уточните адрес у администратора"),
        ok("https://mail.company.ru:9930", "https://mail.company.ru:9930"),
        // The normalised form.
        ok("https://:@mail.company.ru/", "https://mail.company.ru"),
        ok("HTTPS://Mail.Company.RU:443/Inbox/?folder=1#top", "https://mail.company.ru/Inbox"),
        ok("HTTP://mail.company.ru", "http://mail.company.ru"),
        ok("http://mail.company.ru:80/", "http://mail.company.ru"),
        ok("http://mail.company.ru:8080", "http://mail.company.ru:8080"),
        ok("https://mail.company.ru///", "https://mail.company.ru"),
        ok("https://mail.company.ru/a/b//", "https://mail.company.ru/a/b"),
        ok("https://mail.company.ru?", "https://mail.company.ru"),
        ok("  https://mail.company.ru  ", "https://mail.company.ru"),
        ok("\u00A0https://mail.company.ru\u3000", "https://mail.company.ru"),
        ok("https://почта.компания.рф/", "https://xn--80a1acny.xn--80aqeigdi5k.xn--p1ai"),
        ok("http://0x7f.1:8080", "http://127.0.0.1:8080"),
        ok("https://[0:0::1]:8443/", "https://[::1]:8443"),
        ok("https:\\\\mail.company.ru\\mail\\", "https://mail.company.ru/mail"),
        ok("https://mail.com\tpany.ru/we\nb\r", "https://mail.company.ru/web"),
        ok("https://mail.company.ru/a/../b/./c/%2e%2E/d", "https://mail.company.ru/b/d"),
        ok("https://mail.company.ru/почта 1", "https://mail.company.ru/%D0%BF%D0%BE%D1%87%D1%82%D0%B0%201"),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("input: \"") + c.input + "\"");
        const shell::Result<std::string> result = normalize_server_url(c.input);
        if (c.ok) {
            ASSERT_TRUE(result.ok()) << result.error();
            EXPECT_EQ(result.value(), c.expected);
            // A stored address passes the rules again unchanged.
            const shell::Result<std::string> again = normalize_server_url(result.value());
            ASSERT_TRUE(again.ok()) << again.error();
            EXPECT_EQ(again.value(), result.value());
        } else {
            ASSERT_FALSE(result.ok()) << "normalised to " << result.value();
            EXPECT_EQ(result.error(), c.expected);
        }
    }
}

TEST(NormalizeServerUrl, ExampleAddressIsNormalised) {
    const shell::Result<std::string> result = normalize_server_url(kExampleServerUrl);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), kExampleServerUrl);
}

}  // namespace
