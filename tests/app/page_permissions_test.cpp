// Which permission requests of a page the app grants.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/page_permissions.h"

namespace {

using shell::PermissionKind;

TEST(AllowPermission, GrantsNotificationsToTheSavedServersOriginOnly) {
    struct Case {
        // An empty optional means no server has been saved, and then no origin is granted
        // anything.
        std::optional<std::string> server;
        PermissionKind kind;
        // "null" is how an opaque origin is written. A saved value that cannot be parsed must not
        // be reduced to the same "null", or the last row would compare equal and be granted.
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
        // The kind is printed as its number, to be looked up in PermissionKind.
        EXPECT_EQ(velmora::allow_permission({c.kind, c.origin}, c.server), c.granted)
            << c.server.value_or("(none)") << " / " << c.origin << " / " << static_cast<int>(c.kind);
    }
}

}  // namespace
