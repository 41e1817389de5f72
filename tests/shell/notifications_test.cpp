// A page's notification as the desktop is asked to show it, and what a click on it does.
#include "shell/notifications.h"

#include <gtest/gtest.h>

#include "fake_engine.h"

namespace {

using shell::testing::FakeEngine;
using shell::testing::fake;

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

TEST(Notifications, AClickBringsTheFirstWindowForwardWhicheverWindowsPageShowedIt) {
    shell::WindowConfig windows[2];
    windows[0].label = "main";
    windows[1].label = "second";
    const shell::Manifest manifest = manifest_with(windows);
    auto record = std::make_shared<FakeEngine::Record>();
    auto engine = std::make_unique<FakeEngine>(record);
    FakeEngine* raw = engine.get();
    shell::App app(manifest, shell::StateRegistry{}, shell::Hooks{}, std::move(engine), shell::BaseDirs{});
    raw->attach(app);
    app.ready();
    fake(app.get_window("main"))->shown_with_focus.reset();
    fake(app.get_window("second"))->shown_with_focus.reset();

    EXPECT_EQ(shell::notice_clicked(app), app.get_window("main"));
    EXPECT_EQ(fake(app.get_window("main"))->shown_with_focus, true);
    EXPECT_FALSE(fake(app.get_window("second"))->shown_with_focus.has_value());
}

}  // namespace
