// The launcher's badge: the unread count read from the app's own window's
// page title, the updates the docks get (few, and never a stale last one),
// the window's urgency hint, and the badge going with the app.
#include "shell/launcher.h"

#include <gtest/gtest.h>

#include "fake_engine.h"
#include "shell/app.h"

namespace {

using namespace std::chrono_literals;
using shell::LauncherState;
using shell::LauncherThrottle;
using shell::testing::FakeEngine;
using shell::testing::FakeWindow;
using shell::testing::fake;
using Clock = LauncherThrottle::Clock;

TEST(TitleCount, OnlyALeadingDecimalInParenthesesAndASpaceCount) {
    const std::optional<std::int64_t> none;
    struct Case {
        const char* title;
        std::optional<std::int64_t> count;
    };
    // Nine digits are the most that count: 999999999 is read and 1000000000 is not. Leading zeros
    // are allowed, and nothing need follow the space, so "(1) " gives 1.
    const Case cases[] = {
        {"(3) Входящие — Почта", 3},
        {"(12) Входящие", 12},
        {"(0) Входящие", 0},
        {"(007) x", 7},
        {"(999999999) x", 999999999},
        {"(1) ", 1},
        {"Входящие", none},
        {"", none},
        {"(3)Входящие", none},
        {"(3)", none},
        {" (3) Входящие", none},
        {"Входящие (3) ", none},
        {"() x", none},
        {"(-3) x", none},
        {"(+3) x", none},
        {"(3.5) x", none},
        {"(3 ) x", none},
        {"( 3) x", none},
        {"(0x1f) x", none},
        {"(٣) x", none},  // a digit of another script
        {"(1000000000) x", none},
        {"(99999999999999999999999) x", none},
        {"(3)\tx", none},
        {"(3", none},
    };
    for (const Case& c : cases) EXPECT_EQ(shell::title_count(c.title), c.count) << '"' << c.title << '"';
}

// A page retitling itself flat out: what goes out, the throttle's waits
// honoured as a timer would (on time).
TEST(LauncherThrottle, ABurstSendsAFewUpdatesAndEndsOnTheLastState) {
    LauncherThrottle throttle;
    const Clock::time_point start{};  // any time; a first update is never held back
    std::vector<LauncherState> sent;
    bool waiting = false;
    Clock::time_point due_at;
    // Stands in for the timer: keeps what a step sends and notes when its wait ends. A step
    // without a wait leaves no timer running.
    auto run = [&](const LauncherThrottle::Step& step, Clock::time_point now) {
        if (step.send) sent.push_back(*step.send);
        waiting = step.wait.has_value();
        if (waiting) due_at = now + step.wait.value();
    };
    // 10,000 titles in one second, the count going up and down.
    for (int i = 0; i < 10'000; ++i) {
        const Clock::time_point now = start + i * 100us;
        // An ended wait is settled before the next title is offered, at the time it was due rather
        // than the loop's. The wait begun at 100 us has 249.9 ms to go, so it ends at 250 ms, when
        // i is 2,500.
        if (waiting && now >= due_at) run(throttle.due(), due_at);
        // While a wait runs, want() sends nothing but still takes the new state, which due() looks
        // at later.
        if (!waiting) run(throttle.want({1 + i % 7, std::nullopt}, now), now);
        else EXPECT_EQ(throttle.want({1 + i % 7, std::nullopt}, now).send, std::nullopt);
    }
    // 9,999 % 7 is 3, so the last count is 4.
    const LauncherState last{1 + 9'999 % 7, std::nullopt};
    ASSERT_TRUE(waiting) << "the last state is still to go out";
    run(throttle.due(), due_at);
    EXPECT_LE(sent.size(), 5u) << "one at once, then at most one every 250 ms";
    EXPECT_GE(sent.size(), 4u);
    EXPECT_EQ(sent.back(), last);
    EXPECT_EQ(throttle.shown(), last);
    EXPECT_EQ(throttle.due().send, std::nullopt) << "nothing more to send";
}

TEST(LauncherThrottle, SendsChangesOnlyAndAtOnceAfterAQuietSpell) {
    using State = LauncherState;
    LauncherThrottle throttle;
    const Clock::time_point t0{};
    EXPECT_EQ(throttle.want({}, t0).send, std::nullopt) << "nothing shown, nothing to hide";
    EXPECT_EQ(throttle.want({0, std::nullopt}, t0).send, std::nullopt) << "a count of 0 shows nothing";
    EXPECT_EQ(throttle.want({3, std::nullopt}, t0).send, (State{3, std::nullopt}));
    EXPECT_EQ(throttle.want({3, std::nullopt}, t0 + 1s).send, std::nullopt) << "the same again";
    EXPECT_EQ(throttle.want({4, std::nullopt}, t0 + 1s).send, (State{4, std::nullopt})) << "after a quiet spell";

    // Within the interval: held for the rest of it.
    auto held = throttle.want({4, 0.5}, t0 + 1s + 100ms);
    EXPECT_EQ(held.send, std::nullopt);
    // The last update went out at 1 s and the interval is 250 ms, so 100 ms later 150 ms are left.
    EXPECT_EQ(held.wait, 150ms);
    // The first wait is still running, so no second one is given; the state is replaced all the
    // same, which due() shows next.
    EXPECT_EQ(throttle.want({4, std::nullopt}, t0 + 1s + 100ms).wait, std::nullopt) << "one wait at a time";
    EXPECT_EQ(throttle.due().send, std::nullopt) << "back to what the docks show";

    // The wait that sent nothing did not restart the interval: it still counts from 1 s, and 50 ms
    // remain at 1.2 s.
    EXPECT_EQ(throttle.want({5, std::nullopt}, t0 + 1s + 200ms).wait, 50ms);
    // This one was due at 1.25 s, so the next change, at 1.3 s, has 200 ms to wait.
    EXPECT_EQ(throttle.due().send, (State{5, std::nullopt}));
    // What the wait sent counts as sent when it was due.
    EXPECT_EQ(throttle.want({6, 2.0}, t0 + 1s + 300ms).wait, 200ms);
    EXPECT_EQ(throttle.due().send, (State{6, 1.0})) << "progress stays within 0 to 1";
    // Equal to the state already sent once its progress of 2.0 was cut to 1.0, so nothing goes
    // out.
    EXPECT_EQ(throttle.want({6, 1.0}, t0 + 5s).send, std::nullopt);
    // An empty state is a change here, since the docks show a count and progress that have to be
    // hidden.
    EXPECT_EQ(throttle.want({}, t0 + 5s).send, State{});
}

// Written as a serialised origin, with no slash at the end, because the hooks compare it with the
// whole origin.
constexpr const char* kServer = "https://mail.company.ru";

// An app with one window, already on the server's page, whose launcher updates and timers end up
// in record_.
class Badge : public ::testing::Test {
protected:
    Badge() {
        config_.label = "main";
        config_.title = "velmora";
        config_.url = "index.html";
        config_.create_at_start = true;
        manifest_.identifier = "ru.example.app";
        // A pointer and a length, not a copy: config_ has to stay in place while the manifest is
        // in use.
        manifest_.windows = {&config_, 1};
        shell::Hooks hooks;
        hooks.inside_origin = [](shell::App&, std::string_view origin) { return origin == kServer; };
        hooks.unread_origin = [](shell::App&, std::string_view origin) { return origin == kServer; };
        hooks.error_page = [](shell::App&, const shell::LoadFailure&) { return std::optional<std::string>("<p>error</p>"); };
        app_ = shell::testing::fake_app(manifest_, record_, std::move(hooks));
        app_->ready();
        // Titles count only on the server's origin, so each test starts with a page of it
        // committed.
        go(main(), std::string(kServer) + "/?client=desktop");
    }

    FakeWindow& main() { return *fake(app_->get_window("main")); }
    static void go(FakeWindow& window, const std::string& url) {
        window.load_started();
        window.committed(url);
    }
    // Lets every wait of the throttle end; gives the counts sent so far.
    std::vector<std::optional<std::int64_t>> counts() {
        // Not a plain read: updates still held back are sent first. The list holds every state
        // since the start, so expectations grow through a test.
        record_->fire_timers();
        std::vector<std::optional<std::int64_t>> seen;
        for (const auto& state : record_->launcher) seen.push_back(state.count);
        return seen;
    }

    // config_ and manifest_ are declared before app_ and so are destroyed after it.
    shell::WindowConfig config_;
    shell::Manifest manifest_;
    std::shared_ptr<FakeEngine::Record> record_ = std::make_shared<FakeEngine::Record>();
    std::unique_ptr<shell::App> app_;
    const Clock::time_point start_ = Clock::now();
};

TEST_F(Badge, TheServersTitleCountsInTheAppsWindowAndTheWindowKeepsItsTitle) {
    using Counts = std::vector<std::optional<std::int64_t>>;
    // No count and nothing shown yet, so this title sends nothing. The later ones are a second
    // apart, past the throttle's interval.
    main().page_title_changed("Входящие", start_);
    main().page_title_changed("(1) Входящие", start_ + 1s);
    main().page_title_changed("(12) Входящие", start_ + 2s);
    main().page_title_changed("Входящие", start_ + 3s);
    EXPECT_EQ(counts(), (Counts{1, 12, std::nullopt}));
    EXPECT_EQ(main().title, "velmora");

    // Pop-outs and other origins say nothing, whatever their titles.
    main().user_input();
    // The page may open a window only after the user's input just above.
    FakeWindow* popup = fake(main().new_window_requested(std::string(kServer) + "/compose", true));
    ASSERT_NE(popup, nullptr);
    go(*popup, std::string(kServer) + "/compose");
    popup->page_title_changed("(99) x", start_ + 4s);
    // The count was already gone, so leaving the server adds no update.
    go(main(), "https://other.example/");
    main().page_title_changed("(99) x", start_ + 5s);
    EXPECT_EQ(counts(), (Counts{1, 12, std::nullopt}));

    // Back on the server; a document not titled yet keeps the count, our own
    // error page in the server's place takes it away.
    go(main(), std::string(kServer) + "/");
    main().page_title_changed("(5) Входящие", start_ + 6s);
    go(main(), std::string(kServer) + "/next");
    main().page_title_changed("", start_ + 7s);
    EXPECT_EQ(counts(), (Counts{1, 12, std::nullopt, 5}));
    ASSERT_TRUE(main().load_failed({shell::LoadFailure::Kind::Unreachable, std::string(kServer) + "/x"}));
    // The committed address is the server's, yet the count goes: after the failed load, the
    // document there is the app's error page.
    main().committed(std::string(kServer) + "/x");
    EXPECT_EQ(counts(), (Counts{1, 12, std::nullopt, 5, std::nullopt}));
    go(main(), std::string(kServer) + "/");
    main().page_title_changed("(5) Входящие", start_ + 8s);
    // The app's own page is not of the unread origin, so the commit alone hides the count, before
    // any title comes.
    go(main(), "app://localhost/index.html?setup=1");
    EXPECT_EQ(counts(), (Counts{1, 12, std::nullopt, 5, std::nullopt, 5, std::nullopt}));
}

TEST_F(Badge, ARiseWhileTheAppIsElsewhereAsksForAttentionUntilTheWindowIsFocused) {
    main().active = true;
    main().page_title_changed("(1) Входящие", start_);
    EXPECT_TRUE(main().urgency.empty()) << "the user is looking";

    main().active = false;
    main().page_title_changed("(1) Входящие", start_ + 1s);
    main().page_title_changed("(0) Входящие", start_ + 2s);
    EXPECT_TRUE(main().urgency.empty()) << "no rise";
    // A rise from 0 to 2 asks for attention. The later rise from 1 to 3 does not ask again, as the
    // first request still stands.
    main().page_title_changed("(2) Входящие", start_ + 3s);
    main().page_title_changed("(1) Входящие", start_ + 4s);
    main().page_title_changed("(3) Входящие", start_ + 5s);
    EXPECT_EQ(main().urgency, std::vector<bool>{true}) << "asked once";
    EXPECT_TRUE(main().wants_attention());

    main().active = true;
    // The first call withdraws the request, which records the false; the second finds none
    // standing and records nothing.
    main().focused();
    main().focused();
    EXPECT_EQ(main().urgency, (std::vector<bool>{true, false}));
}

TEST_F(Badge, AFastTitleLoopSendsAFewUpdatesAndTheLastCountWins) {
    for (int i = 0; i < 10'000; ++i) {
        const auto now = start_ + i * 100us;
        // The throttle's wait ends as the loop goes on.
        if (i % 2'500 == 2'499) record_->fire_timers();
        // Fired waits fall at i = 2,499, 4,999, 7,499 and 9,999, the last just before the final
        // title, so counts() has to let out whatever that one leaves held.
        main().page_title_changed("(" + std::to_string(1 + i % 9) + ") Входящие", now);
    }
    const auto seen = counts();
    EXPECT_LE(seen.size(), 6u);
    // 9,999 % 9 is 0, so the last count is 1.
    EXPECT_EQ(seen.back(), 1 + 9'999 % 9);
    EXPECT_EQ(record_->pending_timers(), 0);
}

TEST_F(Badge, ProgressSharesThePublisherAndTheAppsEndHidesEverything) {
    main().page_title_changed("(4) Входящие", start_);
    // Progress joins the count in one state rather than replacing it, so the docks get {4, 0.5} as
    // their second update.
    app_->badge().set_progress(0.5, start_ + 1s);
    EXPECT_EQ(app_->badge().wanted(), (LauncherState{4, 0.5}));
    record_->fire_timers();
    ASSERT_EQ(record_->launcher.size(), 2u);
    EXPECT_EQ(record_->launcher.back(), (LauncherState{4, 0.5}));

    // The fake engine's run comes ready (again) and ends at once: the app's end.
    record_->quit_status = 0;
    ASSERT_TRUE(app_->run());
    // No timer is fired after the run, so the empty state must have gone out at once, not through
    // the throttle's wait.
    EXPECT_EQ(record_->launcher.back(), LauncherState{});
}

}  // namespace
