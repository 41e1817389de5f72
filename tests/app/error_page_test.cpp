/*
 * Checks the HTML that error_page builds for a failed load and the countdown text from
 * retry_status. Each page test passes a failure, made of a kind and the failed address, together
 * with the settings link, then searches the returned string for exact fragments. Nothing is loaded
 * or rendered and no state is shared, so the tests can run in any order.
 */
#include "app/error_page.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Kind = shell::LoadFailure::Kind;

// An empty part is found in every text, so a check with one would prove nothing.
bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(ErrorPage, SaysWhatHappenedInPlainWordsWithTheAddressAndBothWaysOn) {
    // The heading and the title say one thing: no "server error" under "no connection".
    struct Case {
        Kind kind;
        const char* heading;
        const char* title;
    } cases[] = {
        {Kind::Unreachable, "Нет связи с сервером", "Сервер недоступен"},
        {Kind::NameNotFound, "Нет связи с сервером", "Сервер не найден"},
        {Kind::TimedOut, "Нет связи с сервером", "Сервер не ответил вовремя"},
        {Kind::Certificate, "Соединение не защищено", "Сертификату сервера нет доверия"},
        {Kind::ClientCertificate, "Нет доступа", "Сервер требует сертификат для входа"},
        {Kind::Unshowable, "Ошибка сервера", "Сервер ответил ошибкой"},
        {Kind::NoPage, "Ошибка сервера", "Сервер не вернул страницу"},
        {Kind::ServerError, "Ошибка сервера", "Сервер временно не работает"},
        {Kind::RefusedPort, "Неверный адрес", "Этот адрес не ведёт к веб-интерфейсу"},
    };
    for (const Case& c : cases) {
        const std::string page =
            error_page({c.kind, "https://mail.company.ru/?client=desktop"}, "app://localhost/index.html?setup=1");
        // The title identifies the failing row, since several kinds share one heading.
        SCOPED_TRACE(c.title);
        EXPECT_TRUE(contains(page, std::string("<div class=\"eyebrow\">") + c.heading + "</div>"));
        EXPECT_TRUE(contains(page, std::string("<h1 id=\"title\">") + c.title + "</h1>"));
        EXPECT_TRUE(contains(page, R"(<code id="address">https://mail.company.ru/?client=desktop</code>)"));
        EXPECT_TRUE(contains(page, R"(<a id="retry" href="https://mail.company.ru/?client=desktop">Повторить</a>)"));
        EXPECT_TRUE(contains(page, R"(<a id="settings" href="app://localhost/index.html?setup=1">Настройки сервера…</a>)"));
        EXPECT_FALSE(contains(page, "<script"));
        // A leftover "{{" would mean a placeholder of the page was never filled. The check works
        // here because neither address passed in contains braces.
        EXPECT_FALSE(contains(page, "{{"));
    }
    // Trust comes from the system's store: the certificate page says so and offers no way past it.
    const std::string tls = error_page({Kind::Certificate, "https://mail.company.ru/"}, "app://localhost/index.html?setup=1");
    EXPECT_TRUE(contains(tls, "системного хранилища сертификатов"));
    // A port of another service says which port and what to do.
    const std::string port = error_page({Kind::RefusedPort, "https://mail.company.ru:993/?client=desktop"}, "");
    // The number in the sentence comes from the address itself: ":993" after the host becomes
    // "Порт 993".
    EXPECT_TRUE(contains(port, "Порт 993 — это порт почтовой программы, а не веб-интерфейса; уточните адрес у администратора."));
}

TEST(ErrorPage, AddressesStayTextAndTheRetryLeavesAnyFragmentBehind) {
    const std::string page =
        error_page({Kind::Unreachable, R"(https://mail.company.ru/a"><script>x()</script>{{title}}#frag)"},
                   "app://localhost/index.html?a=1&setup=1");
    EXPECT_FALSE(contains(page, "<script>x()"));
    // The address holds "><script>, which would close the href attribute and open a tag. Escaped
    // to these entities, it stays part of the value.
    EXPECT_TRUE(contains(page, "&quot;&gt;&lt;script&gt;"));
    // Inserted values must not be searched for placeholders again, or the {{title}} typed in the
    // address would turn into the page's title.
    EXPECT_TRUE(contains(page, "{{title}}#frag</code>"));  // a placeholder in a value stays as typed
    EXPECT_TRUE(contains(page, R"(href="app://localhost/index.html?a=1&amp;setup=1")"));
    // The address shown keeps #frag, as checked above, while the link's href has to end before it.
    EXPECT_FALSE(contains(page, "#frag\">Повторить"));
}

TEST(ErrorPage, TheStatusLineCountsDownOrSaysTheAttemptRuns) {
    // A number is the seconds left; nullopt stands for an attempt already under way.
    EXPECT_EQ(retry_status(30), "Повторим попытку через 30 с");
    EXPECT_EQ(retry_status(std::nullopt), "Подключаемся…");
    // The line is there, empty, for the window to fill in.
    EXPECT_TRUE(contains(error_page({Kind::Unreachable, "https://mail.company.ru/"}, ""),
                         R"(<p id="retry-status" role="status"></p>)"));
}

}  // namespace
}  // namespace velmora
