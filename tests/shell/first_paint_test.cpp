// When a window lets its first page be seen: the hold's steps for the roads a
// start takes, and a window that carries them out over the fake backend.
#include "shell/first_paint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_engine.h"
#include "shell/app.h"

namespace {

using nlohmann::json;
using shell::FirstPaint;
using shell::PageDecision;
using Step = FirstPaint::Step;
using shell::testing::FakeEngine;
using shell::testing::FakeWindow;
using shell::testing::fake;

enum class Event { Start, Stay, Leave, LoadStarted, CommitOwn, CommitOther, Failed, Timer };

// Feeds one event to the hold and returns the step it asks for. The two commit events differ in
// the flag alone: true for the app's own page, false for another.
Step apply(FirstPaint& hold, Event event) {
    switch (event) {
        case Event::Start: return hold.start();
        case Event::Stay: return hold.decided(PageDecision::Stay);
        case Event::Leave: return hold.decided(PageDecision::Leave);
        case Event::LoadStarted: return hold.load_started();
        case Event::CommitOwn: return hold.committed(true);
        case Event::CommitOther: return hold.committed(false);
        case Event::Failed: return hold.failed();
        case Event::Timer: return hold.timer_fired();
    }
    // Reached by no named event; it gives the function a value on the path after the switch.
    return {};
}

// A step says whether to show the window and, optionally, a new time limit. This one asks for
// neither and leaves a running limit alone: after CommitOwn the undecided limit can still fire.
const Step kNothing{};
const Step kReveal{true, std::nullopt};
// The three limits follow the start, the decision to leave, and the load that leaves the app's
// page. A later one takes the place of the one before.
const Step kUndecided{false, FirstPaint::kUndecidedLimit};
const Step kDecided{false, FirstPaint::kDecidedLimit};
const Step kGrace{false, FirstPaint::kLeavingGrace};

// One course of a start: the events in order, each with the step expected back. The name is
// printed when a step differs.
struct Road {
    const char* name;
    std::vector<std::pair<Event, Step>> steps;
};

TEST(FirstPaint, EachRoadOfTheStartShowsThePageOnceAtTheRightMoment) {
    using enum Event;
    // The same event gives different steps by what came before. LoadStarted right after Start is
    // the app's own page and asks for nothing; after CommitOwn it means the page is being left and
    // starts the grace. Once kReveal has come, later events give kNothing, so a window is shown at
    // most once.
    const Road roads[] = {
        {"first start: the form is shown as soon as the page knows",
         {{Start, kUndecided}, {LoadStarted, kNothing}, {CommitOwn, kNothing}, {Stay, kReveal}}},
        {"a saved server that answers quickly: its page is the first one seen",
         {{Start, kUndecided}, {LoadStarted, kNothing}, {CommitOwn, kNothing}, {Leave, kDecided},
          {LoadStarted, kGrace}, {CommitOther, kReveal}}},
        {"a slow server: the app's page is shown meanwhile, and nothing more happens when it comes",
         {{Start, kUndecided}, {LoadStarted, kNothing}, {CommitOwn, kNothing}, {Leave, kDecided},
          {LoadStarted, kGrace}, {Timer, kReveal}, {CommitOther, kNothing}, {LoadStarted, kNothing}}},
        {"the decision to leave, but no navigation",
         {{Start, kUndecided}, {LoadStarted, kNothing}, {CommitOwn, kNothing}, {Leave, kDecided}, {Timer, kReveal}}},
        {"a page that never decides",
         {{Start, kUndecided}, {LoadStarted, kNothing}, {CommitOwn, kNothing}, {Timer, kReveal}, {Stay, kNothing}}},
        {"the app's own page fails to load",
         {{Start, kUndecided}, {LoadStarted, kNothing}, {Failed, kReveal}}},
        {"the server fails to load: the error page is seen",
         {{Start, kUndecided}, {LoadStarted, kNothing}, {CommitOwn, kNothing}, {Leave, kDecided},
          {LoadStarted, kGrace}, {Failed, kReveal}}},
        {"a page that leaves without a decision of its own is still shown when the next one comes",
         {{Start, kUndecided}, {LoadStarted, kNothing}, {CommitOwn, kNothing}, {LoadStarted, kGrace},
          {CommitOther, kReveal}}},
        {"the page loads itself anew and decides then",
         {{Start, kUndecided}, {LoadStarted, kNothing}, {CommitOwn, kNothing}, {LoadStarted, kGrace},
          {CommitOwn, kNothing}, {Stay, kReveal}}},
        {"a second decision after the first changes nothing",
         {{Start, kUndecided}, {LoadStarted, kNothing}, {CommitOwn, kNothing}, {Leave, kDecided}, {Leave, kNothing},
          {Stay, kReveal}}},
        {"a window that was never held is never shown by the hold",
         {{LoadStarted, kNothing}, {CommitOwn, kNothing}, {Stay, kNothing}, {CommitOther, kNothing},
          {Failed, kNothing}, {Timer, kNothing}}},
        {"a hold is never started twice",
         {{Start, kUndecided}, {Start, kNothing}, {CommitOther, kReveal}, {Start, kNothing}}},
    };
    for (const Road& road : roads) {
        // A new hold for each road, since it carries its state from event to event.
        FirstPaint hold;
        for (std::size_t i = 0; i < road.steps.size(); ++i) {
            const auto& [event, expected] = road.steps[i];
            EXPECT_EQ(apply(hold, event), expected) << road.name << ", event " << i;
        }
        // Every road ends with nothing held, including the one that never starts a hold.
        EXPECT_FALSE(hold.held()) << road.name;
    }
}

// Checks the order of the limits and not their lengths, so they can be tuned as long as the order
// stays.
TEST(FirstPaint, TheServerGetsLessTimeThanTheDecisionAndTheDecisionLessThanTheStart) {
    // A slow server must not keep the user from seeing where the window goes.
    EXPECT_LT(FirstPaint::kLeavingGrace, FirstPaint::kDecidedLimit);
    EXPECT_LT(FirstPaint::kDecidedLimit, FirstPaint::kUndecidedLimit);
}

// ---- A window that carries the hold out -----------------------------------

constexpr shell::Rgb kDark{8, 11, 17};
constexpr const char* kPage = "app://localhost/index.html";
constexpr const char* kServer = "https://mail.company.ru/?client=desktop";

// Runs a real app over the fake engine, with one window whose hold can be watched through its
// reveals, its held colour and the timers in the record.
class HeldWindow : public ::testing::Test {
protected:
    HeldWindow() {
        config_.label = "main";
        config_.create_at_start = true;
        config_.url = "index.html";
        config_.visible = true;
        manifest_.identifier = "ru.example.app";
        // A pointer and a count: the manifest refers to config_ itself, so config_ has to outlive
        // the app that reads it.
        manifest_.windows = {&config_, 1};
    }

    // Starts the app; the page's call "where" answers `answer`, and the
    // program's hook reads a string as the decision to leave.
    FakeWindow& start(json answer, bool with_hold = true) {
        shell::Hooks hooks;
        // The answer is captured by value because the hook is called long after start() has
        // returned. "other" gets the same answer as "where", so what separates them is the
        // first-paint hook alone.
        hooks.invoke = [answer](shell::App&, const shell::Invocation& call) -> std::optional<shell::CommandReply> {
            if (call.command == "where" || call.command == "other") return shell::CommandReply(answer);
            return std::nullopt;
        };
        if (with_hold) {
            hooks.first_paint = shell::FirstPaintHooks{
                kDark, [this](shell::App&, std::string_view url, const shell::Invocation& call,
                              const shell::CommandReply& reply) -> std::optional<PageDecision> {
                    // Noted before the command is looked at, so calls that decide nothing are
                    // counted too.
                    asked_.emplace_back(url);
                    if (call.command != "where") return std::nullopt;
                    // A string means leaving; null, or a reply that failed, means staying.
                    return reply && reply->is_string() ? PageDecision::Leave : PageDecision::Stay;
                }};
        }
        // A second start() in one test replaces the app, so from then on the test works with the
        // newly returned window.
        app_ = shell::testing::fake_app(manifest_, record_, std::move(hooks));
        app_->ready();
        FakeWindow& window = *fake(app_->get_window("main"));
        // Brings the window to where most roads above stand after three events: held, loaded and
        // with its own page committed, but undecided.
        window.load_started();
        window.committed(std::string(kPage) + "?setup=1");
        return window;
    }

    void call(FakeWindow& window, const char* name) {
        // Goes in as a bridge message, the way a page's call would. An answer that is not ok fails
        // here, before a missing reveal could be misread.
        ASSERT_EQ(json::parse(window.bridge_message(json{{"id", 1}, {"name", name}}.dump()))["ok"], true);
    }

    // The pending timer of the hold (the only one here), fired.
    void fire(std::chrono::milliseconds expected) {
        // Exactly one pending timer shows that a new limit replaced the old one instead of running
        // beside it.
        ASSERT_EQ(record_->pending_timers(), 1);
        for (const auto& timer : record_->timers) {
            // Replaced timers stay in the list marked done and are skipped. The delay tells which
            // limit is running.
            if (!timer->done) EXPECT_EQ(timer->delay, expected);
        }
        record_->fire_timers();
    }

    shell::WindowConfig config_;
    shell::Manifest manifest_;
    // Shared with the engine, so the test can read and fire the timers the app set.
    std::shared_ptr<FakeEngine::Record> record_ = std::make_shared<FakeEngine::Record>();
    std::unique_ptr<shell::App> app_;
    std::vector<std::string> asked_;
};

TEST_F(HeldWindow, APageThatStaysIsShownWithItsAnswerAndTheHookSeesTheWholeAddress) {
    // A null answer, which the hook reads as staying.
    FakeWindow& window = start(nullptr);
    EXPECT_EQ(window.held, kDark);
    call(window, "other");  // tells nothing
    EXPECT_EQ(window.reveals, 0);
    call(window, "where");
    EXPECT_EQ(window.reveals, 1);
    EXPECT_FALSE(window.held.has_value());
    // Showing the window also ends the limit, so no timer is left to fire later.
    EXPECT_EQ(record_->pending_timers(), 0);
    // Two entries, for "other" and for "where", each with the query the page was loaded with.
    EXPECT_EQ(asked_, (std::vector<std::string>{std::string(kPage) + "?setup=1", std::string(kPage) + "?setup=1"}));

    call(window, "where");  // shown already: the hook is not asked again
    EXPECT_EQ(asked_.size(), 2u);
    EXPECT_EQ(window.reveals, 1);
}

TEST_F(HeldWindow, APageThatLeavesIsShownWithTheServersPageOrAfterTheGrace) {
    FakeWindow& window = start("https://mail.company.ru");
    call(window, "where");
    // The decision to leave does not show the window; the server's page or a limit has to come
    // first.
    EXPECT_EQ(window.reveals, 0);
    EXPECT_EQ(window.background_clears, 0) << "the app's own page keeps its background";
    window.load_started();
    window.committed(kServer);
    EXPECT_EQ(window.reveals, 1);
    EXPECT_EQ(record_->pending_timers(), 0);
    // The server's page starts on the engine's background, not the app's dark one; once.
    EXPECT_EQ(window.background_clears, 1);
    window.load_started();
    window.committed(std::string(kServer) + "/inbox");
    EXPECT_EQ(window.background_clears, 1);

    // Another start, with a server slower than the grace.
    record_ = std::make_shared<FakeEngine::Record>();
    FakeWindow& slow = start("https://mail.company.ru");
    call(slow, "where");
    slow.load_started();
    fire(FirstPaint::kLeavingGrace);
    EXPECT_EQ(slow.reveals, 1);
    // The page comes after the grace has shown the window, and must not show it again.
    slow.committed(kServer);
    EXPECT_EQ(slow.reveals, 1);
}

TEST_F(HeldWindow, DeadlinesShowAPageThatNeverDecidesOrNeverLeaves) {
    FakeWindow& window = start(nullptr);
    // No call was made, so the limit set at the start is still the one running.
    fire(FirstPaint::kUndecidedLimit);
    EXPECT_EQ(window.reveals, 1);

    record_ = std::make_shared<FakeEngine::Record>();
    FakeWindow& stuck = start("https://mail.company.ru");
    call(stuck, "where");
    // The page decided to leave but no load began, so this is the decision's limit and not the
    // grace.
    fire(FirstPaint::kDecidedLimit);
    EXPECT_EQ(stuck.reveals, 1);
}

TEST_F(HeldWindow, AFailedLoadOrALostWebProcessShowsWhatComesInstead) {
    FakeWindow& failed = start("https://mail.company.ru");
    call(failed, "where");
    failed.load_started();
    EXPECT_FALSE(failed.load_failed({shell::LoadFailure::Kind::Cancelled, kServer}));
    EXPECT_EQ(failed.reveals, 0);  // a cancelled load is no failure
    // The hold outlived the cancelled load, so this failure is the one that shows the window.
    failed.load_failed({shell::LoadFailure::Kind::Unreachable, kServer});
    EXPECT_EQ(failed.reveals, 1);

    record_ = std::make_shared<FakeEngine::Record>();
    FakeWindow& crashed = start(nullptr);
    // The process is lost before any decision, and the window is shown without waiting for the
    // limit.
    crashed.web_process_terminated(false);
    EXPECT_EQ(crashed.reveals, 1);
}

TEST_F(HeldWindow, WithoutTheProgramsHookNothingIsHeld) {
    // The app still answers "where", but without the hook there is no colour, no timer and no
    // reveal by the hold.
    FakeWindow& window = start(nullptr, false);
    call(window, "where");
    EXPECT_FALSE(window.held.has_value());
    EXPECT_EQ(window.reveals, 0);
    EXPECT_EQ(record_->pending_timers(), 0);
}

}  // namespace
