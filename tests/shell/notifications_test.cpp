// A page's notification as the desktop is asked to show it.
#include "shell/notifications.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <string>
#include <vector>

#include "fake_engine.h"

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

TEST(Notifications, TextsAreCutAtACharacterAndMarkedSo) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string cut;
    } cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "ab…"},
        {"", 0, ""},
        {"a", 0, ""},
        {"Привет", 6, "Привет"},
        {"Привет!", 6, "Приве…"},    // two-byte characters
        {"日本語テキスト", 4, "日本語…"},  // three-byte characters
        {"😀😀😀😀", 3, "😀😀…"},         // four-byte characters
        {"a\u0301bc", 3, "a\u0301…"},   // a combining mark counts as a character of its own
    };
    for (const Case& c : cases) EXPECT_EQ(shell::cut_text(c.text, c.max), c.cut) << c.text << " " << c.max;
}

TEST(Notifications, AHugeTitleAndBodyReachTheDesktopCutAndTheBodyIsEscapedAfterTheCut) {
    const shell::Manifest manifest = manifest_with({});
    const shell::NotificationLimits limits;
    // 5 MB of text, with characters of two bytes and markup.
    std::string body;
    while (body.size() < 5'000'000) body += "я&<";
    const shell::PageNotification storm{std::string(100'000, 'T'), body};

    const shell::DesktopNotice plain = shell::desktop_notice(manifest, storm, false);
    EXPECT_EQ(plain.summary, std::string(limits.title_chars - 1, 'T') + "…");
    EXPECT_EQ(g_utf8_strlen(plain.body.c_str(), -1), static_cast<glong>(limits.body_chars));
    EXPECT_TRUE(plain.body.ends_with("…"));
    EXPECT_TRUE(body.starts_with(plain.body.substr(0, plain.body.size() - std::string("…").size())));

    const shell::DesktopNotice markup = shell::desktop_notice(manifest, storm, true);
    EXPECT_TRUE(markup.body.starts_with("я&amp;&lt;я&amp;&lt;"));
    EXPECT_TRUE(g_utf8_validate(markup.body.c_str(), -1, nullptr));
    // No reference cut in half before the ellipsis.
    const std::string before = markup.body.substr(0, markup.body.size() - std::string("…").size());
    EXPECT_TRUE(before.ends_with("я") || before.ends_with("&amp;") || before.ends_with("&lt;")) << before;
    EXPECT_LE(markup.body.size(), limits.body_chars * 5);
}

using Pacing = shell::NotificationPacing;
using Step = Pacing::Step;
using namespace std::chrono_literals;

Step sent(Pacing::Key key, std::optional<Pacing::Key> replacing = std::nullopt,
          std::optional<Pacing::Key> dropped = std::nullopt) {
    return {key, replacing, dropped};
}

// A page that sends a thousand notices at once gets a few on the desktop; the
// newest of the rest replaces the last one shown when its turn comes.
TEST(NotificationPacing, AStormGivesAFewNoticesAndTheNewestReplacesTheLast) {
    const shell::NotificationLimits limits{.per_period = 3, .period = 5s};
    Pacing pacing(limits);
    const auto t0 = Pacing::Clock::time_point{} + 1h;

    std::vector<Step> steps;
    for (Pacing::Key key = 1; key <= 1000; ++key) steps.push_back(pacing.arrive(key, t0 + std::chrono::microseconds(10 * static_cast<long>(key))));
    EXPECT_EQ(steps[0], sent(1));
    EXPECT_EQ(steps[1], sent(2));
    EXPECT_EQ(steps[2], sent(3));
    EXPECT_EQ(steps[3], Step{});  // waits
    for (Pacing::Key key = 5; key <= 1000; ++key) EXPECT_EQ(steps[key - 1], (Step{{}, {}, key - 1})) << key;

    // Its turn comes when the first send has left the period, not before.
    ASSERT_EQ(pacing.wake_at(), t0 + 10us + 5s);
    EXPECT_EQ(pacing.due(t0 + 5s), Step{});
    EXPECT_EQ(pacing.due(t0 + 10us + 5s), sent(1000, 3));
    EXPECT_EQ(pacing.wake_at(), std::nullopt);

    // Later, in a quiet moment, a notice is a notice of its own again.
    EXPECT_EQ(pacing.arrive(1001, t0 + 1min), sent(1001));
}

TEST(NotificationPacing, ANoticeThatGoesNeitherWaitsNorIsReplaced) {
    Pacing pacing({.per_period = 2, .period = 5s});
    const auto t0 = Pacing::Clock::time_point{} + 1h;
    EXPECT_EQ(pacing.arrive(1, t0), sent(1));
    EXPECT_EQ(pacing.arrive(2, t0), sent(2));
    EXPECT_EQ(pacing.arrive(3, t0), Step{});
    // The page closes the waiting one: nothing is left to send.
    pacing.gone(3);
    EXPECT_EQ(pacing.wake_at(), std::nullopt);
    EXPECT_EQ(pacing.due(t0 + 1min), Step{});

    // The user closed the last one shown: a notice that waited shows as a new one.
    EXPECT_EQ(pacing.arrive(4, t0 + 1min), sent(4));
    EXPECT_EQ(pacing.arrive(5, t0 + 1min), sent(5));
    EXPECT_EQ(pacing.arrive(6, t0 + 1min), Step{});
    pacing.gone(5);
    EXPECT_EQ(pacing.due(t0 + 2min), sent(6));
    // A wake-up that comes late: the newcomer takes the waiting one's place
    // and goes at once, in the place of the last one shown.
    EXPECT_EQ(pacing.arrive(7, t0 + 2min), sent(7));
    EXPECT_EQ(pacing.arrive(8, t0 + 2min), Step{});
    EXPECT_EQ(pacing.arrive(9, t0 + 3min), sent(9, 7, 8));
}

// A click on a notice brings forward the window whose page showed it.
TEST(Notifications, AClickBringsTheSendersWindowForward) {
    std::vector<shell::WindowConfig> windows(1);
    windows[0].label = "main";
    shell::Manifest manifest = manifest_with(windows);
    auto owned = shell::testing::fake_app(manifest, std::make_shared<shell::testing::FakeEngine::Record>());
    shell::App& app = *owned;
    app.ready();
    auto* main = shell::testing::fake(app.get_window("main"));
    auto* popout = shell::testing::fake(app.open_secondary_window(*main));
    ASSERT_NE(popout, nullptr);

    app.notification_clicked(*popout, {"click_TIME7"});
    EXPECT_EQ(popout->presented, std::vector<std::string>{"click_TIME7"});
    EXPECT_TRUE(main->presented.empty());
    app.notification_clicked(*main, {"click_TIME8"});
    EXPECT_EQ(main->presented, std::vector<std::string>{"click_TIME8"});
}

}  // namespace
