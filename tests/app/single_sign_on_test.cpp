// Which servers the engine may answer with the user's Kerberos ticket.
#include "app/single_sign_on.h"

#include <gtest/gtest.h>

namespace {

using Origins = std::vector<std::string>;

// A listed http server is trusted together with the listed https origins, while other listed http
// origins are left out. In the remaining rows the result is empty, without even the https entries.
TEST(SingleSignOn, PlainHttpOnlyForTheSavedServerTheCompanyLists) {
    // One entry for each role: the http server that may be saved, an https origin, and an http
    // origin that must not come along.
    const Origins listed{"http://mail.company.ru", "https://sso.company.ru", "http://other.company.ru"};
    struct Case {
        const char* name;
        Origins listed;
        std::optional<std::string> server;
        Origins trusted;
    } cases[] = {
        {"listed http server, with the listed https ones kept", listed, "http://mail.company.ru/",
         {"http://mail.company.ru", "https://sso.company.ru"}},
        {"the server's path is no part of its origin", listed, "http://mail.company.ru/owa/",
         {"http://mail.company.ru", "https://sso.company.ru"}},
        {"unlisted server", listed, "http://webmail.company.ru/", {}},
        {"another port is another origin", listed, "http://mail.company.ru:8080/", {}},
        {"https is the engine's own rule already", listed, "https://sso.company.ru/", {}},
        {"the same host over https", {"http://mail.company.ru"}, "https://mail.company.ru/", {}},
        {"no saved server", listed, std::nullopt, {}},
        {"no company list", {}, "http://mail.company.ru/", {}},
    };
    // The row's name is printed because several rows expect the same empty list.
    for (const auto& c : cases) EXPECT_EQ(velmora::negotiate_trusted_origins(c.listed, c.server), c.trusted) << c.name;
}

}  // namespace
