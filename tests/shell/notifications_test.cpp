// A page's notification as the desktop is asked to show it.
#include "shell/notifications.h"

#include <gtest/gtest.h>

namespace {

shell::Manifest manifest_with(std::span<const shell::WindowConfig> windows) {
    shell::Manifest m;
    m.product_name = "velmora";
    m.identifier = "ru.example.mail";
    m.windows = windows;
    return m;
}

TEST(Notifications, TheNoticeCarriesTheAppsDesktopEntryAndThePagesTextUnchanged) {
    const shell::Manifest manifest = manifest_with({});
    const shell::PageNotification mail{"Новое письмо <b>", "От: A & B <a@b.example>\n\"Тема\" it's"};

    const shell::DesktopNotice plain = shell::desktop_notice(manifest, mail, false);
    EXPECT_EQ(plain.app_name, "velmora");
    EXPECT_EQ(plain.desktop_entry, "ru.example.mail");
    EXPECT_EQ(plain.icon, "ru.example.mail");
    EXPECT_EQ(plain.summary, "Новое письмо <b>");  // the summary is never markup
    EXPECT_EQ(plain.body, mail.body);

    // A service that reads markup shows the page's text, not markup made of it.
    EXPECT_EQ(shell::desktop_notice(manifest, mail, true).body,
              "От: A &amp; B &lt;a@b.example&gt;\n&quot;Тема&quot; it&apos;s");
    EXPECT_EQ(shell::desktop_notice(manifest, {"", "x"}, true).summary, "velmora");
}

}  // namespace
