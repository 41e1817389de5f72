// A page's notification as the desktop is asked to show it, and what
// becomes of it there.
#include "shell/notifications.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <sstream>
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

using Centre = shell::NotificationCentre;

// The backend's side, as a log of what the centre asked of it, in order
// with the window's coming forward.
class RecordingPoster final : public Centre::Poster {
public:
    explicit RecordingPoster(const shell::testing::FakeWindow& window) : window_(window) {}

    std::vector<std::string> log;
    std::vector<shell::DesktopNotice> posted;

    void note(std::string step) {
        for (; presented_ < window_.presented.size(); ++presented_)
            log.push_back("present '" + window_.presented[presented_] + "'");
        if (!step.empty()) log.push_back(std::move(step));
    }
    void ask_capabilities(Centre::Key key) override { note("ask " + std::to_string(key)); }
    void post(Centre::Key key, const shell::DesktopNotice& notice, Centre::DesktopId replaces) override {
        note("post " + std::to_string(key) + (replaces != 0 ? " over " + std::to_string(replaces) : ""));
        posted.push_back(notice);
    }
    void close_on_service(Centre::DesktopId id) override { note("close " + std::to_string(id)); }
    void close_on_page(Centre::Key key) override { note("page-close " + std::to_string(key)); }
    void click_on_page(Centre::Key key) override { note("page-click " + std::to_string(key)); }

private:
    const shell::testing::FakeWindow& window_;
    std::size_t presented_ = 0;
};

// The centre of one window of a fake app (its main window, or a pop-out of
// it), driven by events as the backend reports them, one line each:
// "show K", "caps K", "deliver K ID", "page-closed K", "token ID T",
// "click ID", "service-closed ID", "wake" (the pacing's period passes),
// "close-all". Page keys are small numbers, the service's ids 101 and up.
class CentreDriver {
public:
    explicit CentreDriver(bool popout = false)
        : windows_(main_window()),
          manifest_(manifest_with(windows_)),
          app_(shell::testing::fake_app(manifest_, record_)),
          window_(open(*app_, popout)),
          poster_(*window_),
          centre_(*window_, poster_, {.per_period = 1, .period = std::chrono::seconds(5)}, [this] { return now_; }) {}

    std::vector<std::string>& log() { return poster_.log; }
    const std::vector<shell::DesktopNotice>& posted() const { return poster_.posted; }
    Centre& centre() { return centre_; }
    shell::testing::FakeWindow& window() { return *window_; }
    shell::testing::FakeWindow& main() { return *shell::testing::fake(app_->get_window("main")); }

    void run(const std::string& event) {
        std::istringstream in(event);
        std::string what;
        std::uint64_t a = 0;
        in >> what >> a;
        const auto id = static_cast<Centre::DesktopId>(a);
        if (what == "show") {
            // As the backend does: a notification shown again stays as it is.
            if (centre_.knows(a)) return poster_.note("known " + std::to_string(a));
            centre_.shown(a, {"title " + std::to_string(a), "body " + std::to_string(a)});
        } else if (what == "caps") {
            centre_.capabilities(a, false);
        } else if (what == "deliver") {
            Centre::DesktopId given = 0;
            in >> given;
            centre_.delivered(a, given);
        } else if (what == "page-closed") {
            centre_.closed_by_page(a);
        } else if (what == "token") {
            std::string token;
            in >> token;
            centre_.activation_token(id, token);
        } else if (what == "click") {
            centre_.clicked(id);
        } else if (what == "service-closed") {
            centre_.closed_by_service(id);
        } else if (what == "wake") {
            now_ += std::chrono::seconds(5);
            record_->fire_timers();
        } else if (what == "close-all") {
            if (!centre_.close_all()) poster_.note("nothing to close");
        } else {
            ADD_FAILURE() << "no such event: " << event;
        }
        poster_.note({});
    }

private:
    static std::vector<shell::WindowConfig> main_window() {
        std::vector<shell::WindowConfig> windows(1);
        windows[0].label = "main";
        return windows;
    }
    static shell::testing::FakeWindow* open(shell::App& app, bool popout) {
        app.ready();
        shell::Window* main = app.get_window("main");
        return shell::testing::fake(popout ? app.open_secondary_window(*main) : main);
    }

    std::vector<shell::WindowConfig> windows_;
    shell::Manifest manifest_;
    std::shared_ptr<shell::testing::FakeEngine::Record> record_ = std::make_shared<shell::testing::FakeEngine::Record>();
    std::unique_ptr<shell::App> app_;
    shell::testing::FakeWindow* window_;
    RecordingPoster poster_;
    Centre::Clock::time_point now_ = Centre::Clock::time_point{} + std::chrono::hours(1);
    Centre centre_;
};

TEST(NotificationCentre, EachNoticeGoesItsWayFromThePageToTheDesktopAndBack) {
    struct Case {
        const char* what;
        std::vector<std::string> events;
        std::vector<std::string> steps;
    } cases[] = {
        {"shown until the service closes it, then the page hears it closed",
         {"show 1", "caps 1", "deliver 1 101", "service-closed 101", "service-closed 101"},
         {"ask 1", "post 1", "page-close 1"}},
        {"a notification shown again is the same notice",
         {"show 1", "show 1", "caps 1"},
         {"ask 1", "known 1", "post 1"}},
        {"the page closes it: it leaves the desktop",
         {"show 1", "caps 1", "deliver 1 101", "page-closed 1", "service-closed 101"},
         {"ask 1", "post 1", "close 101"}},
        {"closed while the service shows it: it leaves once the service answers",
         {"show 1", "caps 1", "page-closed 1", "deliver 1 101"},
         {"ask 1", "post 1", "close 101"}},
        {"closed before its text went out: the service never shows it",
         {"show 1", "page-closed 1", "caps 1", "deliver 1 101"},
         {"ask 1"}},
        {"refused by the service: over for the page too",
         {"show 1", "caps 1", "deliver 1 0", "page-closed 1"},
         {"ask 1", "post 1", "page-close 1"}},
        {"one beyond the pace waits; closed meanwhile, it never goes",
         {"show 1", "caps 1", "deliver 1 101", "show 2", "page-closed 2", "wake"},
         {"ask 1", "post 1"}},
        {"a burst: the newest takes the place of the last shown, those between are dropped",
         {"show 1", "caps 1", "deliver 1 101", "show 2", "show 3", "wake", "caps 3", "deliver 3 101",
          "service-closed 101"},
         {"ask 1", "post 1", "page-close 2", "page-close 1", "ask 3", "post 3 over 101", "page-close 3"}},
        {"the one it replaces was not on the desktop yet: it goes once the service answers",
         {"show 1", "caps 1", "show 2", "wake", "deliver 1 101", "caps 2", "deliver 2 102", "page-closed 2"},
         {"ask 1", "post 1", "page-close 1", "ask 2", "close 101", "post 2", "close 102"}},
        {"a click brings the window forward with the click's token, once, and tells the page",
         {"show 1", "caps 1", "deliver 1 101", "token 101 T1", "click 101", "click 101"},
         {"ask 1", "post 1", "present 'T1'", "page-click 1", "present ''", "page-click 1"}},
        {"clicks and tokens of notices that are not the window's, or no longer, do nothing",
         {"show 1", "caps 1", "deliver 1 101", "token 102 T2", "click 102", "click 0", "service-closed 101",
          "click 101"},
         {"ask 1", "post 1", "page-close 1"}},
        {"the window goes: what is on the desktop leaves with it",
         {"show 1", "caps 1", "deliver 1 101", "show 2", "close-all"},
         {"ask 1", "post 1", "close 101"}},
        {"the window goes with nothing on the desktop yet",
         {"show 1", "caps 1", "close-all"},
         {"ask 1", "post 1", "nothing to close"}},
    };
    for (const Case& c : cases) {
        CentreDriver driver;
        for (const std::string& event : c.events) driver.run(event);
        EXPECT_EQ(driver.log(), c.steps) << c.what;
    }
}

TEST(NotificationCentre, ThePostedNoticeCarriesThePagesTextAsTheServiceReadsIt) {
    CentreDriver driver;
    driver.centre().shown(1, {"Письмо <b>", "A & B"});
    driver.centre().capabilities(1, true);
    driver.centre().delivered(1, 101);
    driver.centre().shown(2, {"", "A & B"});
    driver.run("wake");
    driver.centre().capabilities(2, false);
    ASSERT_EQ(driver.posted().size(), 2u);
    EXPECT_EQ(driver.posted()[0].summary, "Письмо <b>");
    EXPECT_EQ(driver.posted()[0].body, "A &amp; B");
    EXPECT_EQ(driver.posted()[0].desktop_entry, "ru.example.mail");
    EXPECT_EQ(driver.posted()[1].summary, "velmora");
    EXPECT_EQ(driver.posted()[1].body, "A & B");
    EXPECT_EQ(driver.log().back(), "post 2 over 101");
}

// A click on a notice brings forward the window whose page showed it.
TEST(Notifications, AClickBringsTheSendersWindowForward) {
    CentreDriver popout_notices(true);
    shell::testing::FakeWindow& main = popout_notices.main();
    shell::testing::FakeWindow& popout = popout_notices.window();
    ASSERT_NE(&popout, &main);

    for (const char* event : {"show 1", "caps 1", "deliver 1 101", "token 101 click_TIME7", "click 101"})
        popout_notices.run(event);
    EXPECT_EQ(popout.presented, std::vector<std::string>{"click_TIME7"});
    EXPECT_TRUE(main.presented.empty());
    main.notification_clicked("click_TIME8");
    EXPECT_EQ(main.presented, std::vector<std::string>{"click_TIME8"});
}

}  // namespace
