// The network library's list of origins trusted with the user's ticket.
#include "shell/linux/negotiate.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(NegotiateTrust, TheAppsOriginsFollowTheUsersOwnAndNoneSplitsTheList) {
    const std::vector<std::string> origins{"http://mail.company.ru", "https://sso.company.ru"};
    EXPECT_EQ(negotiate_trust_value(std::nullopt, origins), "http://mail.company.ru,https://sso.company.ru");
    EXPECT_EQ(negotiate_trust_value("", origins), "http://mail.company.ru,https://sso.company.ru");
    // A value already set is kept in front, and the app's origin joins it after a comma.
    EXPECT_EQ(negotiate_trust_value("https://intranet", {"http://mail.company.ru"}),
              "https://intranet,http://mail.company.ru");
    EXPECT_EQ(negotiate_trust_value(std::nullopt, {"http://a.ru,http://evil.ru", "", "http://b.ru"}), "http://b.ru");
}

}  // namespace
}  // namespace shell
