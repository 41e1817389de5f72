// What the desktop does with a page's request for a new window or for a
// permission: the pure decisions behind the backend's handlers.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/page_permissions.h"
#include "shell/page_requests.h"

namespace {

using shell::PermissionKind;

TEST(ExternalLinkTarget, HandsOnlyWebAndMailAddressesToTheSystem) {
    struct Case {
        const char* url;
        std::optional<std::string> target;
    };
    const Case cases[] = {
        {"https://example.com/a?b=1#c", "https://example.com/a?b=1#c"},
        {"HTTP://Example.COM", "http://example.com/"},  // handed on in its parsed form
        {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
        {"mailto:someone@example.com?subject=Hi", "mailto:someone@example.com?subject=Hi"},
        {"MAILTO:someone@example.com", "mailto:someone@example.com"},
        {"javascript:alert(1)", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"data:text/html,<p>x</p>", std::nullopt},
        {"app://localhost/index.html", std::nullopt},
        {"about:blank", std::nullopt},
        {"ftp://example.com/file", std::nullopt},
        {"httpx://example.com/", std::nullopt},
        {"https://exa mple.com/", std::nullopt},  // does not parse
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(shell::external_link_target(c.url), c.target) << c.url;
}

TEST(OriginOf, SerialisesTheOriginOrNullWhenThereIsNone) {
    EXPECT_EQ(shell::origin_of("https://Mail.Company.ru:443/owa/?a#b"), "https://mail.company.ru");
    EXPECT_EQ(shell::origin_of("http://127.0.0.1:8080/x"), "http://127.0.0.1:8080");
    EXPECT_EQ(shell::origin_of("https://почта.рф/"), "https://xn--80a1acny.xn--p1ai");
    EXPECT_EQ(shell::origin_of("blob:https://mail.company.ru/0f1e"), "https://mail.company.ru");
    EXPECT_EQ(shell::origin_of("app://localhost/index.html"), "null");
    EXPECT_EQ(shell::origin_of("about:blank"), "null");
    EXPECT_EQ(shell::origin_of("not an address"), "null");
}

TEST(AllowPermission, GrantsNotificationsToTheSavedServersOriginOnly) {
    struct Case {
        std::optional<std::string> server;
        PermissionKind kind;
        const char* origin;
        bool granted;
    };
    const std::optional<std::string> saved = "https://mail.company.ru";
    const Case cases[] = {
        {saved, PermissionKind::Notifications, "https://mail.company.ru", true},
        {"https://mail.company.ru:8443/owa", PermissionKind::Notifications, "https://mail.company.ru:8443", true},
        {"http://127.0.0.1:5000", PermissionKind::Notifications, "http://127.0.0.1:5000", true},
        // Another scheme, port or host is another origin.
        {saved, PermissionKind::Notifications, "http://mail.company.ru", false},
        {saved, PermissionKind::Notifications, "https://mail.company.ru:8443", false},
        {saved, PermissionKind::Notifications, "https://evil.mail.company.ru", false},
        {saved, PermissionKind::Notifications, "https://company.ru", false},
        {"https://mail.company.ru:8443", PermissionKind::Notifications, "https://mail.company.ru", false},
        // Every other permission stays refused, even for the server.
        {saved, PermissionKind::Geolocation, "https://mail.company.ru", false},
        {saved, PermissionKind::UserMedia, "https://mail.company.ru", false},
        {saved, PermissionKind::Other, "https://mail.company.ru", false},
        // No saved server, opaque origins, a broken saved value.
        {std::nullopt, PermissionKind::Notifications, "https://mail.company.ru", false},
        {saved, PermissionKind::Notifications, "null", false},
        {"not an address", PermissionKind::Notifications, "null", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(velmora::allow_permission({c.kind, c.origin}, c.server), c.granted)
            << c.server.value_or("(none)") << " / " << c.origin << " / " << static_cast<int>(c.kind);
    }
}

}  // namespace
