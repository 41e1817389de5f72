#include "app/error_page.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Kind = shell::LoadFailure::Kind;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(ErrorPage, SaysWhatHappenedInPlainWordsWithTheAddressAndBothWaysOn) {
    struct Case {
        Kind kind;
        const char* title;
    } cases[] = {
        {Kind::Unreachable, "Сервер недоступен"},
        {Kind::NameNotFound, "Сервер не найден"},
        {Kind::TimedOut, "Сервер не ответил вовремя"},
        {Kind::Certificate, "Сертификату сервера нет доверия"},
        {Kind::Unshowable, "Сервер ответил ошибкой"},
    };
    for (const Case& c : cases) {
        const std::string page =
            error_page({c.kind, "https://mail.company.ru/?client=desktop"}, "app://localhost/index.html?setup=1");
        SCOPED_TRACE(c.title);
        EXPECT_TRUE(contains(page, std::string("<h1 id=\"title\">") + c.title + "</h1>"));
        EXPECT_TRUE(contains(page, R"(<code id="address">https://mail.company.ru/?client=desktop</code>)"));
        EXPECT_TRUE(contains(page, R"(<a id="retry" href="https://mail.company.ru/?client=desktop">Повторить</a>)"));
        EXPECT_TRUE(contains(page, R"(<a id="settings" href="app://localhost/index.html?setup=1">Настройки сервера…</a>)"));
        EXPECT_FALSE(contains(page, "<script"));
        EXPECT_FALSE(contains(page, "{{"));
    }
    // Trust comes from the system's store: the certificate page says so and offers no way past it.
    const std::string tls = error_page({Kind::Certificate, "https://mail.company.ru/"}, "app://localhost/index.html?setup=1");
    EXPECT_TRUE(contains(tls, "системного хранилища сертификатов"));
}

TEST(ErrorPage, AddressesStayTextAndTheRetryLeavesAnyFragmentBehind) {
    const std::string page =
        error_page({Kind::Unreachable, R"(https://mail.company.ru/a"><script>x()</script>{{title}}#frag)"},
                   "app://localhost/index.html?a=1&setup=1");
    EXPECT_FALSE(contains(page, "<script>x()"));
    EXPECT_TRUE(contains(page, "&quot;&gt;&lt;script&gt;"));
    EXPECT_TRUE(contains(page, "{{title}}#frag</code>"));  // a placeholder in a value stays as typed
    EXPECT_TRUE(contains(page, R"(href="app://localhost/index.html?a=1&amp;setup=1")"));
    EXPECT_FALSE(contains(page, "#frag\">Повторить"));
}

}  // namespace
}  // namespace velmora
