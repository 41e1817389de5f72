// The application and its windows over a backend without a toolkit: start-up
// windows, the setup hook, the end of the application, and what a window does
// with its page's calls, navigations and permission requests.
#include "shell/app.h"

#include <gtest/gtest.h>

#include "fake_engine.h"

namespace {

using nlohmann::json;
using shell::testing::FakeEngine;
using shell::testing::FakeWindow;
using shell::testing::fake;

shell::WindowConfig window_config(const char* label, bool at_start, bool visible) {
    shell::WindowConfig w;
    w.label = label;
    w.create_at_start = at_start;
    w.url = "index.html";
    w.title = label;
    w.visible = visible;
    return w;
}

// A test fills in the hooks and, where needed, changes windows_ or record_, then calls start(),
// plays the engine's part by calling the fake window, and reads the outcome from record_, events_
// and the window's own lists.
class AppTest : public ::testing::Test {
protected:
    // The three windows differ in the two flags: "main" is created and shown, "hidden" is created
    // but not shown, "later" is only described. Fixtures and tests that count timers replace this
    // list with "main" alone.
    AppTest() {
        manifest_.identifier = "ru.example.app";
        windows_ = {window_config("main", true, true), window_config("hidden", true, false),
                    window_config("later", false, true)};
        // Static storage keeps both arrays alive after the constructor returns, so the manifest
        // may refer to them for as long as the app runs.
        static constexpr std::string_view kBuiltins[] = {"window:title"};
        static constexpr shell::Grant kGrants[] = {{"window:title", "main", true}};
        manifest_.permissions = {kGrants, kBuiltins, "0.1.0"};
    }

    // Copies windows_ into the manifest at this moment, so a change to windows_ counts only when
    // made before the call. The recorder takes the place of any run_events hook the caller passed
    // in. A second call replaces the app, but events_ keeps what the first one reported.
    shell::App& start(shell::Hooks hooks = {}) {
        hooks.run_events = [this](shell::App&, shell::RunEvent e) { events_.push_back(e); };
        manifest_.windows = windows_;
        app_ = shell::testing::fake_app(manifest_, record_, std::move(hooks));
        // Windows, page loads and the setup hook are done when this returns; tests check the
        // results straight after start() without waiting.
        app_->ready();
        return *app_;
    }

    // Looks the window up anew on each call and dereferences the result, so it may be used only
    // while "main" exists: not after it has closed, nor after its creation failed.
    FakeWindow& main() { return *fake(app_->get_window("main")); }

    std::vector<shell::WindowConfig> windows_;
    shell::Manifest manifest_;
    // Shared with the fake engine, which writes here what the app asks of it. Settings such as
    // fail_creation and idle_after go the other way and must be set before start().
    std::shared_ptr<FakeEngine::Record> record_ = std::make_shared<FakeEngine::Record>();
    std::vector<shell::RunEvent> events_;
    // Declared last and so destroyed first: the run_events hook writes to events_, which has to
    // outlive the app.
    std::unique_ptr<shell::App> app_;
};

TEST_F(AppTest, ReadyCreatesTheStartUpWindowsOnTheirPageThenRunsTheSetupHookOnce) {
    int setups = 0;
    shell::Hooks hooks;
    // The hook returns the outcome of set_menu, so a menu that could not be set would count as a
    // failed setup.
    hooks.setup = [&](shell::App& app) -> shell::Result<void> {
        ++setups;
        // The hook finds the window already there, its page already asked for.
        EXPECT_NE(app.get_window("main"), nullptr);
        EXPECT_EQ(fake(app.get_window("main"))->loaded.size(), 1u);
        // Ready has been reported before the hook runs, and nothing else has.
        EXPECT_EQ(events_, std::vector<shell::RunEvent>{shell::RunEvent::Ready});
        return app.set_menu(shell::Menu{{{"velmora", {{false, "quit_app", "Quit"}}}}});
    };
    shell::App& app = start(std::move(hooks));

    EXPECT_EQ(setups, 1);
    EXPECT_EQ(record_->created, (std::vector<std::string>{"main", "hidden"}));
    EXPECT_EQ(main().loaded, std::vector<std::string>{"app://localhost/index.html"});
    // An optional: true means shown with focus, and no value means the window was not shown at
    // all, as for "hidden" below.
    EXPECT_EQ(main().shown_with_focus, true);
    EXPECT_FALSE(fake(app.get_window("hidden"))->shown_with_focus.has_value());
    EXPECT_EQ(app.get_window("later"), nullptr);
    // The menu reaches every window.
    ASSERT_TRUE(main().menu.has_value());
    EXPECT_EQ(main().menu->submenus.at(0).entries.at(0).id, "quit_app");
    EXPECT_TRUE(fake(app.get_window("hidden"))->menu.has_value());
    EXPECT_FALSE(record_->quit_status.has_value());
}

// Covers two ways to fail, the hook's own error and a window that cannot be created. Both give the
// same message prefix and status.
TEST_F(AppTest, AFailedSetupEndsTheAppWithStatus101AndSaysWhy) {
    shell::Hooks hooks;
    hooks.setup = [](shell::App&) -> shell::Result<void> { return shell::fail("no menu today"); };
    ::testing::internal::CaptureStderr();
    // The fake only notes the request to quit, so start() returns here although the app has ended.
    start(std::move(hooks));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to setup app: no menu today\n");
    EXPECT_EQ(record_->quit_status, 101);

    // A fresh record is needed because the first one already holds 101, which would satisfy the
    // second check whatever the app did.
    record_ = std::make_shared<FakeEngine::Record>();
    record_->fail_creation = true;
    int setups = 0;
    shell::Hooks counted;
    counted.setup = [&](shell::App&) -> shell::Result<void> { ++setups; return {}; };
    ::testing::internal::CaptureStderr();
    start(std::move(counted));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to setup app: no display for main\n");
    EXPECT_EQ(record_->quit_status, 101);
    // Window creation comes before the hook, so a failure there means the hook is not run.
    EXPECT_EQ(setups, 0);
}

TEST_F(AppTest, TheAppEndsWhenItsLastWindowCloses) {
    shell::App& app = start();
    // Closing takes the window out of the app, so its pointer is not to be used afterwards. "main"
    // is still open and keeps the app going.
    app.get_window("hidden")->closed();
    EXPECT_EQ(app.get_window("hidden"), nullptr);
    EXPECT_FALSE(record_->quit_status.has_value());

    app.get_window("main")->closed();
    // "later" was described but not created, so it does not count as an open window and the app
    // ends with status 0.
    EXPECT_EQ(record_->quit_status, 0);
    EXPECT_EQ(events_.back(), shell::RunEvent::ExitRequested);
}

// Commands come from two places: get_server from the invoke hook, window:title from the built-ins
// through the grant for "main". The test takes both through the same three documents, or two of
// them, in one window.
TEST_F(AppTest, OnlyTheBuiltInPageOfAWindowReachesCommandsAndTheGrantedOnes) {
    shell::Hooks hooks;
    hooks.invoke = [](shell::App&, const shell::Invocation& call) -> std::optional<shell::CommandReply> {
        if (call.command == "get_server") return shell::CommandReply(json("https://mail.company.ru"));
        // An empty optional says that the hook does not know the name. With no built-in of that
        // name either, the call ends as "command nothing not found".
        return std::nullopt;
    };
    start(std::move(hooks));
    FakeWindow& window = main();
    // Sends the call as JSON text and parses the text that comes back, the way a page would meet
    // the bridge.
    auto call = [&](const char* name) { return json::parse(window.bridge_message(json{{"id", 1}, {"name", name}}.dump())); };

    // The committed document decides what a call may do, so each part of the test commits an
    // address before it calls.
    window.committed("app://localhost/index.html");
    EXPECT_EQ(call("get_server")["value"], "https://mail.company.ru");
    EXPECT_EQ(call("window:title")["value"], "main");
    EXPECT_EQ(call("nothing")["error"], "command nothing not found");

    // The same window once its top document is the server's page.
    window.committed("https://mail.company.ru/?client=desktop");
    EXPECT_EQ(call("get_server")["error"], "command get_server not allowed for this page");
    EXPECT_EQ(call("window:title")["error"], "command window:title not allowed for this page");
    // A built-in address that is not exactly ours is remote too.
    window.committed("app://localhost:1/index.html");
    EXPECT_EQ(call("get_server")["ok"], false);
}

TEST_F(AppTest, OneInputOfTheUserOpensAtMostOneOtherProgram) {
    start();
    FakeWindow& window = main();
    window.committed("https://mail.company.ru/");
    // The gesture flag alone is not enough: without an earlier user_input() nothing is opened.
    window.new_window_requested("https://example.com/before-any-input", true);
    window.user_input();
    // A request without a gesture is dropped and does not use up the input, which is why address 0
    // below can still open.
    window.new_window_requested("https://example.com/no-gesture", false);
    // Request 0 spends the one input and 1 to 299 are dropped. The mail address after the loop is
    // dropped as well, because links and new windows draw on the same allowance.
    for (int i = 0; i < 300; ++i) window.new_window_requested("https://example.com/" + std::to_string(i), true);
    window.navigation_requested("mailto:a@b.example", true);
    EXPECT_EQ(window.opened, std::vector<std::string>{"https://example.com/0"});

    window.user_input();
    window.navigation_requested("mailto:a@b.example", true);
    window.new_window_requested("https://example.com/again", true);
    // The second input went to the mail address, so "again" found none left. Had the two calls
    // come in the other order, the list would end differently.
    EXPECT_EQ(window.opened, (std::vector<std::string>{"https://example.com/0", "mailto:a@b.example"}));
}

TEST_F(AppTest, CaretsStopBlinkingAfterTheDesktopsTimeoutAndBlinkAgainOnInput) {
    // Stands for the desktop's caret timeout and has to be set before start(). Left unset, no
    // caret timer is made, as another test here shows.
    record_->idle_after = std::chrono::seconds(10);
    // One window only, so that the timer counts below are about that window.
    windows_ = {window_config("main", true, true)};
    start();
    main().load_started();  // only the caret's timer stays
    ASSERT_EQ(record_->pending_timers(), 1);
    EXPECT_EQ(record_->timers.front()->delay, std::chrono::seconds(10));
    // Firing the timer stands in for ten seconds without input, after which the engine is told
    // that the user is idle.
    record_->fire_timers();
    EXPECT_EQ(record_->user_idle, std::vector<bool>{true});

    main().user_input();
    EXPECT_EQ(record_->user_idle, (std::vector<bool>{true, false}));
    main().focused();  // already blinking: nothing to undo, the timeout starts again
    EXPECT_EQ(record_->user_idle, (std::vector<bool>{true, false}));
    // Still one timer after an input and a focus: each starts the timeout again in place of the
    // old timer and does not add another.
    EXPECT_EQ(record_->pending_timers(), 1);
    record_->fire_timers();
    EXPECT_EQ(record_->user_idle, (std::vector<bool>{true, false, true}));
}

// Two things must come together: a committed server page and an editable field that gets the
// focus. Each is first tried without the other, and the start count stays 0.
TEST_F(AppTest, SpellCheckingStartsWithTheFirstEditableFieldOfAServerPageNotWithTheApp) {
    shell::Hooks hooks;
    hooks.spelling = std::vector<std::string>{"ru_RU", "en_US"};
    start(std::move(hooks));
    main().load_started();
    main().committed("app://localhost/index.html");
    main().editable_focused();  // the connection page's own field
    EXPECT_EQ(record_->spell_checking_starts, 0);
    main().committed("https://mail.company.ru/?client=desktop");
    EXPECT_EQ(record_->spell_checking_starts, 0);  // loaded, but nothing to check yet
    main().editable_focused();
    main().editable_focused();
    EXPECT_EQ(record_->spell_checking_starts, 1);
    // The "C" locale names no language: the app's own ones, in its order.
    EXPECT_EQ(record_->spelling_languages, (std::vector<std::string>{"ru_RU", "en_US"}));
}

TEST_F(AppTest, ADesktopWhoseCaretsBlinkForEverIsLeftAlone) {
    windows_ = {window_config("main", true, true)};
    start();  // no timeout
    // Ends the watch on the start-up load, so a timer still pending below could only be the
    // caret's.
    main().load_started();
    main().user_input();
    EXPECT_EQ(record_->pending_timers(), 0);
    EXPECT_TRUE(record_->user_idle.empty());
}

TEST_F(AppTest, AWindowHandsMailAndNewWindowsToTheSystemAndAsksTheHookForPermissions) {
    std::vector<shell::PermissionRequest> asked;
    shell::Hooks hooks;
    // Notes each request before it answers, so the test can tell a refusal by the hook from one
    // made without asking it.
    hooks.permission = [&](shell::App&, const shell::PermissionRequest& r) {
        asked.push_back(r);
        return r.kind == shell::PermissionKind::Notifications;
    };
    start(std::move(hooks));
    FakeWindow& window = main();
    window.committed("https://mail.company.ru/inbox?client=desktop");

    // A true answer lets the navigation go on inside the window. Moving about on the server needs
    // no gesture.
    EXPECT_TRUE(window.navigation_requested("https://mail.company.ru/compose", false));
    // A server page may not lead the window to the built-in page by itself; that is refused
    // whatever fragment follows the address.
    EXPECT_FALSE(window.navigation_requested("app://localhost/index.html#x", false));
    window.user_input();
    // False because the window itself goes nowhere: the address is handed to the system and shows
    // up in opened.
    EXPECT_FALSE(window.navigation_requested("mailto:a@b.example", true));
    window.user_input();
    // The script address is dropped without spending the input, since the next request, made on
    // the same input, does open.
    window.new_window_requested("javascript:alert(1)", true);
    window.new_window_requested("https://example.com/x", true);
    EXPECT_EQ(window.opened, (std::vector<std::string>{"mailto:a@b.example", "https://example.com/x"}));

    EXPECT_TRUE(window.permission_requested(shell::PermissionKind::Notifications));
    EXPECT_FALSE(window.permission_requested(shell::PermissionKind::UserMedia));
    // Both requests reached the hook, so the refusal for UserMedia was the hook's answer and not a
    // rule of the window.
    ASSERT_EQ(asked.size(), 2u);
    // The hook gets the scheme and host only; the path and query of the committed address,
    // /inbox?client=desktop, are cut off.
    EXPECT_EQ(asked[0].origin, "https://mail.company.ru");
}

}  // namespace

namespace {

using Kind = shell::LoadFailure::Kind;

// Base for tests of one window in trouble. Its constructor runs after the one of AppTest and cuts
// the list to "main", so timers and loads can be counted without other windows mixing in.
class WindowRecovery : public AppTest {
protected:
    WindowRecovery() { windows_ = {window_config("main", true, true)}; }

    // Leaves the window settled on url: load_started() ends the watch on the start-up load,
    // committed() makes url the current page, and clearing loaded means a test sees just the loads
    // that follow.
    FakeWindow& start_on(const char* url, shell::Hooks hooks = {}) {
        start(std::move(hooks));
        FakeWindow& window = main();
        window.load_started();
        window.committed(url);
        window.loaded.clear();
        return window;
    }
};

TEST_F(WindowRecovery, ALoadThatTheWebProcessNeverBeginsMovesToANewProcess) {
    FakeWindow& window = start_on("https://mail.company.ru/");
    window.load("app://localhost/index.html?setup=1");
    window.load_started();  // a page that lets go: nothing more happens
    // Once the load has begun its deadline is gone, so there is nothing to fire and the web
    // process is left alone.
    EXPECT_EQ(record_->fire_timers(), 0);
    EXPECT_EQ(window.terminations, 0);

    // A page caught in its script never begins the next load or reload.
    window.load("app://localhost/index.html?setup=1");
    // This time load_started() does not follow, so the deadline stays armed.
    EXPECT_EQ(record_->pending_timers(), 1);
    EXPECT_EQ(record_->timers.back()->delay, shell::Window::kStartDeadline);
    EXPECT_EQ(record_->fire_timers(), 1);
    EXPECT_EQ(window.terminations, 1);
    // Three equal entries: the load that began, the load that got stuck, and the same address
    // asked for again after the process was ended.
    EXPECT_EQ(window.loaded, (std::vector<std::string>(3, "app://localhost/index.html?setup=1")));

    // A reload too; a web view without its process knows no page to reload,
    // so the window loads the page it last committed.
    window.loaded.clear();
    // The page being left may still report its own commit after the reload
    // was asked for: the reload is still watched.
    window.reload();
    window.committed("https://mail.company.ru/");
    // Still refused after the old page's commit: the window goes on treating that page as one
    // being left.
    EXPECT_FALSE(window.script_dialog_requested(false));
    EXPECT_EQ(record_->fire_timers(), 1);
    EXPECT_EQ(window.terminations, 2);
    // The engine was asked to reload once. After the process is ended the window recovers with a
    // plain load, so this count stays at 1.
    EXPECT_EQ(window.reloads, 1);
    EXPECT_EQ(window.loaded, std::vector<std::string>{"https://mail.company.ru/"});
    // Ending the process by request is not a crash.
    window.web_process_terminated(true);
    EXPECT_EQ(window.loaded.size(), 1u);
}

TEST_F(WindowRecovery, APageBeingLeftShowsNoMoreDialogsAndTheOpenOnesClose) {
    FakeWindow& window = start_on("https://mail.company.ru/");
    EXPECT_TRUE(window.script_dialog_requested(false));
    // Counted from here because starting up may already have closed dialogs.
    const int before = window.dialog_closings;
    window.load("app://localhost/index.html?setup=1");
    EXPECT_EQ(window.dialog_closings, before + 1);
    EXPECT_FALSE(window.script_dialog_requested(false));
    EXPECT_TRUE(window.script_dialog_requested(true));  // the page's leave check guards the user's work
    window.load_started();
    // The start of the load is not enough to allow dialogs again; only the commit below does that,
    // and it closes open dialogs once more.
    EXPECT_FALSE(window.script_dialog_requested(false));  // until the next page is there
    window.committed("app://localhost/index.html?setup=1");
    EXPECT_EQ(window.dialog_closings, before + 2);
    EXPECT_TRUE(window.script_dialog_requested(false));
}

TEST_F(WindowRecovery, AFailedLoadShowsTheAppsErrorPageAndReloadTriesTheFailedAddressAgain) {
    std::vector<shell::LoadFailure> asked;
    shell::Hooks hooks;
    hooks.error_page = [&](shell::App&, const shell::LoadFailure& f) -> std::optional<std::string> {
        asked.push_back(f);
        return "<p>down</p>";
    };
    FakeWindow& window = start_on("app://localhost/index.html", std::move(hooks));

    // Cancelled loads (another load, a download) are no failure.
    EXPECT_FALSE(window.load_failed({Kind::Cancelled, "https://mail.company.ru/"}));
    EXPECT_TRUE(window.error_pages.empty());

    // True tells the engine that the window puts up its own error page, here for the address that
    // failed with the query kept.
    EXPECT_TRUE(window.load_failed({Kind::Unreachable, "https://mail.company.ru/?client=desktop"}));
    ASSERT_EQ(window.error_pages.size(), 1u);
    EXPECT_EQ(window.error_pages[0], (std::pair<std::string, std::string>{"https://mail.company.ru/?client=desktop",
                                                                           "<p>down</p>"}));
    // The error page stands at the failed address but is nobody's page.
    window.committed("https://mail.company.ru/?client=desktop");
    EXPECT_FALSE(window.shows_builtin_document());
    // The commit of the error page does not clear the failure, which reload() needs to find the
    // address again.
    EXPECT_TRUE(window.failure().has_value());
    EXPECT_EQ(json::parse(window.bridge_message(R"({"id":1,"name":"get_server"})"))["ok"], false);

    // While a failure stands, a reload becomes a load of the failed address; the engine's own
    // reload would concern the error page. Hence one entry in loaded and a reload count of 0.
    window.reload();
    EXPECT_EQ(window.loaded, std::vector<std::string>{"https://mail.company.ru/?client=desktop"});
    EXPECT_EQ(window.reloads, 0);
    window.load_started();
    // The same address as in the error page's commit, so the address cannot tell the two apart.
    // Coming after the new load has started, this commit counts as the real page and clears the
    // failure.
    window.committed("https://mail.company.ru/?client=desktop");
    EXPECT_FALSE(window.failure().has_value());
    window.reload();
    EXPECT_EQ(window.reloads, 1);
}

TEST_F(WindowRecovery, NoErrorPageHookLeavesTheWebViewsOwn) {
    FakeWindow& window = start_on("app://localhost/index.html");
    // False leaves the failure to the engine, which then shows what it has.
    EXPECT_FALSE(window.load_failed({Kind::Unreachable, "https://mail.company.ru/"}));
    EXPECT_TRUE(window.error_pages.empty());
}

TEST_F(WindowRecovery, TheNetworkComingBackRetriesOnlyLoadsThatFailedForTheNetwork) {
    shell::Hooks hooks;
    hooks.error_page = [](shell::App&, const shell::LoadFailure&) -> std::optional<std::string> { return "x"; };
    FakeWindow& window = start_on("app://localhost/index.html", std::move(hooks));
    // A returning network does not mend a bad certificate or content that cannot be shown, so
    // these failures stay as they are.
    for (Kind kind : {Kind::Certificate, Kind::Unshowable}) {
        window.load_failed({kind, "https://mail.company.ru/"});
        app_->network_available();
        EXPECT_TRUE(window.loaded.empty());
    }
    for (Kind kind : {Kind::Unreachable, Kind::NameNotFound, Kind::TimedOut}) {
        window.load_failed({kind, "https://mail.company.ru/"});
        app_->network_available();
        EXPECT_EQ(window.loaded.size(), 1u);
        window.loaded.clear();
    }
    // The system reports every change of route: only none → some is the network coming back.
    window.load_failed({Kind::Unreachable, "https://mail.company.ru/"});
    app_->network_changed(true);  // the state at start
    app_->network_changed(true);
    EXPECT_TRUE(window.loaded.empty());
    app_->network_changed(false);
    app_->network_changed(true);
    // Four reports but one load: the first true only sets the starting state, the second changes
    // nothing, false loads nothing, and the last true is the one step from none to some.
    EXPECT_EQ(window.loaded.size(), 1u);
}

TEST_F(WindowRecovery, ACrashedPageComesBackOnceThenGivesWayToTheAppsPage) {
    shell::Hooks hooks;
    hooks.fallback_page = [](shell::App&, const shell::Window&) { return std::string("app://localhost/index.html?setup=1"); };
    FakeWindow& window = start_on("https://mail.company.ru/", std::move(hooks));
    // Times are passed in, so the test can set crashes seconds or an hour apart without waiting.
    const auto t0 = shell::Window::Clock::time_point{} + std::chrono::hours(1);

    window.web_process_terminated(false, t0);
    EXPECT_EQ(window.loaded, std::vector<std::string>{"https://mail.company.ru/"});
    window.web_process_terminated(false, t0 + shell::Window::kCrashWindow - std::chrono::seconds(1));
    // One second inside kCrashWindow after the first crash, so the window gives up on the page and
    // asks the hook for another.
    EXPECT_EQ(window.loaded.back(), "app://localhost/index.html?setup=1");

    // Long after, a crash is met with the page again.
    window.web_process_terminated(false, t0 + std::chrono::hours(1));
    // The hour since t0 lies outside the window, so this counts as a first crash again. The
    // fallback was loaded but not committed here, so the last committed page is still the
    // server's.
    EXPECT_EQ(window.loaded.back(), "https://mail.company.ru/");
    EXPECT_EQ(window.loaded.size(), 3u);
}

// Adds the hooks that retrying needs. Tests step through the countdown with fire_next(), one timer
// at a time, and read what the error page was told through statuses().
class WindowRetries : public WindowRecovery {
protected:
    static shell::Hooks hooks() {
        shell::Hooks hooks;
        hooks.error_page = [](shell::App&, const shell::LoadFailure&) -> std::optional<std::string> { return "x"; };
        // Names the one origin whose failures are retried on a countdown; other.company.ru is used
        // below as the one outside it.
        hooks.inside_origin = [](shell::App&, std::string_view origin) { return origin == "https://mail.company.ru"; };
        // With a number the text is "in 5"; without one it is "now", the moment of the attempt.
        hooks.retry_status = [](std::optional<int> s) { return s ? "in " + std::to_string(*s) : std::string("now"); };
        hooks.notice = [](shell::App&, const shell::NoticeReason& reason) -> std::optional<shell::Notice> {
            if (!std::holds_alternative<shell::PageOutOfMemory>(reason)) return std::nullopt;
            return shell::Notice{shell::Notice::Kind::Info, "too much memory", {}};
        };
        return hooks;
    }
    // The error page for `failure`, committed.
    static void fail(FakeWindow& window, shell::LoadFailure failure) {
        // The order matters: the failure makes the window ask for its error page, and the commit
        // at the failed address then reports that page as shown.
        window.load_failed(failure);
        window.committed(failure.url);
    }
    // Gathers the texts since the window was made, not since the last failure, so later checks
    // look at the last entry. Calls without a "text" argument are passed over.
    static std::vector<std::string> statuses(const FakeWindow& window) {
        std::vector<std::string> texts;
        for (const auto& call : window.page_calls)
            if (call.arguments.count("text")) texts.push_back(call.arguments.at("text"));
        return texts;
    }
};

TEST_F(WindowRetries, TheSavedServersErrorPageCountsDownThenLoadsTheFailedAddressAgain) {
    FakeWindow& window = start_on("app://localhost/index.html", hooks());
    const std::string inbox = "https://mail.company.ru/inbox#m1";
    fail(window, {Kind::Unreachable, inbox});
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(record_->fire_next());
    // Six texts from five timers: "in 5" comes with the error page itself, then each second's
    // timer gives 4, 3, 2, 1 and finally "now" together with the load.
    EXPECT_EQ(statuses(window), (std::vector<std::string>{"in 5", "in 4", "in 3", "in 2", "in 1", "now"}));
    EXPECT_EQ(window.loaded, std::vector<std::string>{inbox});

    // It failed again: a longer wait; the page comes, and nothing more is tried.
    fail(window, {Kind::TimedOut, inbox});
    // The second failure in a row starts at 10 where the first started at 5.
    EXPECT_EQ(statuses(window).back(), "in 10");
    window.load_started();
    window.committed(inbox);
    window.loaded.clear();
    // Runs the timers until none is left, so a retry still waiting after the good page arrived
    // would show up in loaded.
    while (record_->fire_next()) {
    }
    EXPECT_TRUE(window.loaded.empty());

    // Not for what waiting cannot mend, nor for another server.
    for (const shell::LoadFailure& failure :
         {shell::LoadFailure{Kind::Certificate, inbox}, shell::LoadFailure{Kind::NoPage, inbox},
          shell::LoadFailure{Kind::Unreachable, "https://other.company.ru/"}}) {
        fail(window, failure);
        while (record_->fire_next()) {
        }
        // Waking up is no reason to try either: in these three cases neither the timers nor this
        // call may load anything.
        app_->resumed();
        EXPECT_TRUE(window.loaded.empty()) << failure.url;
    }
    // Another server's page lost with the network is tried as soon as it is back.
    app_->network_changed(false);
    app_->network_changed(true);
    // The last failure of the loop is still standing, Unreachable at the other server. It gets no
    // countdown, but the step from no network to some retries it.
    EXPECT_EQ(window.loaded, std::vector<std::string>{"https://other.company.ru/"});
}

TEST_F(WindowRetries, AServerErrorOnTheWayToTheServerGetsTheErrorPageNotOnItsOwnPages) {
    using shell::ResponseVerdict;
    FakeWindow& window = start_on("app://localhost/index.html", hooks());
    // A 503 for the saved server while the built-in page is still shown: the answer is not
    // displayed, and the error page follows from a timer.
    EXPECT_EQ(window.response_received({"https://mail.company.ru/", true, "", true, 503}), ResponseVerdict::Ignore);
    ASSERT_TRUE(record_->fire_next());  // once the engine has let go of the load
    ASSERT_EQ(window.error_pages.size(), 1u);
    window.committed("https://mail.company.ru/");
    EXPECT_EQ(statuses(window), std::vector<std::string>{"in 5"});
    // The server's page shown, its error pages are its own; so are another server's.
    window.load_started();
    window.committed("https://mail.company.ru/");
    // The server's page is already committed, so its 500 page is shown like any other page.
    EXPECT_EQ(window.response_received({"https://mail.company.ru/x", true, "", true, 500}), ResponseVerdict::Show);
    window.load("app://localhost/index.html");
    window.committed("app://localhost/index.html");
    // Back on the built-in page, but inside_origin says no to this server, so its 502 page is
    // shown as it came.
    EXPECT_EQ(window.response_received({"https://other.company.ru/", true, "", true, 502}), ResponseVerdict::Show);
}

TEST_F(WindowRetries, AMinimisedWindowNeverTriesAndAWakeTriesAtOnceOnlyOnTheErrorPage) {
    FakeWindow& window = start_on("https://mail.company.ru/", hooks());
    // A wake or the network coming back leaves a server page as it is.
    app_->resumed();
    app_->network_changed(false);
    app_->network_changed(true);
    EXPECT_TRUE(window.loaded.empty());
    EXPECT_EQ(window.reloads, 0);

    window.on_screen = false;
    fail(window, {Kind::Unreachable, "https://mail.company.ru/"});
    // The timer keeps being set again while the window is off screen, 400 times over, without a
    // load. A countdown from 5 would have ended long before.
    for (int i = 0; i < 400; ++i) ASSERT_TRUE(record_->fire_next());
    app_->resumed();
    EXPECT_TRUE(window.loaded.empty());
    window.on_screen = true;
    // The first timer after the window is back on screen makes the attempt at once; no new
    // countdown is needed.
    ASSERT_TRUE(record_->fire_next());
    EXPECT_EQ(window.loaded.size(), 1u);

    // Awake again: at once, but a storm of signals tries once a second.
    fail(window, {Kind::Unreachable, "https://mail.company.ru/"});
    app_->resumed();
    fail(window, {Kind::Unreachable, "https://mail.company.ru/"});
    app_->resumed();
    app_->network_changed(false);
    app_->network_changed(true);
    // One load came from the timer above and one from the first resumed(). The second wake and the
    // returning network fall within the same second and add none.
    EXPECT_EQ(window.loaded.size(), 2u);
}

TEST_F(WindowRetries, APageEndedForItsMemoryComesBackEveryTimeAndSaysWhy) {
    shell::Hooks with_fallback = hooks();
    with_fallback.fallback_page = [](shell::App&, const shell::Window&) { return std::string("app://localhost/setup"); };
    FakeWindow& window = start_on("https://mail.company.ru/", std::move(with_fallback));
    const auto t0 = shell::Window::Clock::time_point{} + std::chrono::hours(1);
    // Three ends in a row would lead to the fallback page if they were crashes. Ends for memory do
    // not count as such, so the page is loaded again each time.
    for (int i = 0; i < 3; ++i) window.web_process_exceeded_memory();
    EXPECT_EQ(window.loaded, std::vector<std::string>(3, "https://mail.company.ru/"));
    EXPECT_NE(window.notice_saying("too much memory"), nullptr);
    // A crash after them is the first that counts: the page comes back once more.
    window.web_process_terminated(false, t0);
    EXPECT_EQ(window.loaded.back(), "https://mail.company.ru/");
    // The second crash, at the same moment as the first, is the one that brings the fallback.
    window.web_process_terminated(false, t0);
    EXPECT_EQ(window.loaded.back(), "app://localhost/setup");
}

TEST_F(WindowRecovery, WithoutAFallbackHookTheWindowGoesBackToItsFirstPage) {
    FakeWindow& window = start_on("https://mail.company.ru/");
    const auto t0 = shell::Window::Clock::time_point{} + std::chrono::hours(1);
    window.web_process_terminated(false, t0);
    window.web_process_terminated(false, t0);
    // The first crash reloads the page. The second, with no hook to ask, goes to the url from the
    // window's configuration, index.html.
    EXPECT_EQ(window.loaded, (std::vector<std::string>{"https://mail.company.ru/", "app://localhost/index.html"}));
}

}  // namespace

namespace {

using Kind = shell::LoadFailure::Kind;

// Covers events that arrive late or out of order: a commit, a cancellation or a closed dialog must
// be matched to the load it belongs to and not to the current one.
class WindowBookkeeping : public WindowRecovery {
protected:
    // Notes the kind of each failure for which a page is asked, so tests can check how the window
    // judged a load as well as what it showed.
    shell::Hooks error_pages() {
        shell::Hooks hooks;
        hooks.error_page = [this](shell::App&, const shell::LoadFailure& f) -> std::optional<std::string> {
            failures_.push_back(f.kind);
            return "<p>down</p>";
        };
        return hooks;
    }
    std::vector<Kind> failures_;
};

TEST_F(WindowBookkeeping, AnErrorPageOvertakenByAnotherLoadIsNotTakenForTheNextPage) {
    FakeWindow& window = start_on("app://localhost/index.html", error_pages());
    // The error page has been asked for but not committed. If the window simply took the next
    // commit for it, the settings page below would lose its access to commands.
    window.load_failed({Kind::Unreachable, "https://mail.company.ru/?client=desktop"});
    // The menu's settings before the error page has committed.
    window.load("app://localhost/index.html?setup=1");
    window.load_started();
    window.committed("app://localhost/index.html?setup=1");
    EXPECT_TRUE(window.shows_builtin_document());
    EXPECT_FALSE(window.failure().has_value());
    EXPECT_EQ(json::parse(window.bridge_message(R"({"id":1,"name":"window:title"})"))["ok"], true);
}

TEST_F(WindowBookkeeping, ACancelledLoadLeavesTheNextLoadWatched) {
    FakeWindow& window = start_on("https://mail.company.ru/");
    window.load("app://localhost/index.html?setup=1");
    // The load it replaced reports itself cancelled.
    EXPECT_FALSE(window.load_failed({Kind::Cancelled, "https://mail.company.ru/inbox"}));
    // Dialogs are still held back and the deadline below is still armed: the cancellation names
    // another address and does not settle the new load.
    EXPECT_FALSE(window.script_dialog_requested(false));
    EXPECT_EQ(record_->fire_timers(), 1);
    EXPECT_EQ(window.terminations, 1);
}

TEST_F(WindowBookkeeping, StayingOnAPageAfterItsCheckGivesItItsDialogsBackAtOnce) {
    FakeWindow& window = start_on("https://mail.company.ru/");
    // Starts the deadline and holds back dialogs, as a load does. The leave check has to undo both
    // if the user stays.
    window.reload();
    window.leave_check_shown();
    EXPECT_TRUE(window.script_dialog_requested(true));
    window.page_dialog_closed();  // "stay"
    EXPECT_TRUE(window.script_dialog_requested(false));
    EXPECT_EQ(record_->pending_timers(), 0);  // and nothing comes to end the page later
}

TEST_F(WindowBookkeeping, APageReachesTheBuiltInPageOnlyThroughTheErrorPagesLinkClickedByTheUser) {
    const std::string settings = "app://localhost/index.html?setup=1";
    FakeWindow& window = start_on("https://mail.company.ru/", error_pages());
    for (bool gesture : {false, true}) {
        window.user_input();
        // Refused with a click as much as without one, because the page shown is the server's and
        // not the error page.
        EXPECT_FALSE(window.navigation_requested(settings, gesture));
    }
    EXPECT_TRUE(window.loaded.empty());

    window.load_failed({Kind::Unreachable, "https://mail.company.ru/"});
    window.committed("https://mail.company.ru/");  // the error page
    EXPECT_FALSE(window.navigation_requested(settings, false));  // a script, not the user
    window.user_input();
    // The answer is false although the link works: the window stops the page's own navigation and
    // loads the address itself, which is the entry in loaded.
    EXPECT_FALSE(window.navigation_requested(settings, true));  // the app loads it instead
    EXPECT_EQ(window.loaded, std::vector<std::string>{settings});
    EXPECT_EQ(window.presented.size(), 1u);
    // The same address is now let through without a gesture, because this is the load the app has
    // just asked for.
    EXPECT_TRUE(window.navigation_requested(settings, false));
}

TEST_F(WindowBookkeeping, TheFirstAnswerThatIsNoPageShowsTheErrorPageInsteadOfWaiting) {
    using shell::ResponseVerdict;
    FakeWindow& window = start_on("app://localhost/index.html", error_pages());
    // Three answers that leave nothing to show: status 204 without a body, an attachment, and
    // content the engine cannot display. The second is used again below.
    struct Case {
        shell::Response response;
    } cases[] = {
        {{"https://mail.company.ru/?client=desktop", true, "", true, 204}},
        {{"https://mail.company.ru/?client=desktop", true, "attachment; filename=x.zip", true}},
        {{"https://mail.company.ru/?client=desktop", true, "", false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(window.response_received(c.response), ResponseVerdict::Ignore);
        // The verdict alone does not show the error page; it comes from one timer, as for a server
        // error.
        EXPECT_EQ(record_->fire_timers(), 1);
    }
    EXPECT_EQ(failures_, std::vector<Kind>(3, Kind::NoPage));
    // On the server's page, an attachment is a download as ever.
    window.load_started();
    window.committed("https://mail.company.ru/");
    // The very response that was NoPage above is a download here, because a server page is now
    // committed and stays in view.
    EXPECT_EQ(window.response_received(cases[1].response), ResponseVerdict::Download);

    // A port the engine refuses: it shows a blank page and says nothing.
    window.load_started("https://mail.company.ru:993/?client=desktop");
    window.committed("about:blank");
    EXPECT_EQ(record_->fire_timers(), 1);
    // A blank page committed in place of the requested address gives the refusal away. The error
    // page then stands at the requested address with its port, not at about:blank.
    EXPECT_EQ(failures_.back(), Kind::RefusedPort);
    EXPECT_EQ(window.error_pages.back().first, "https://mail.company.ru:993/?client=desktop");
}

TEST_F(WindowBookkeeping, APagesPrintDialogComesOncePerInputOfTheUser) {
    FakeWindow& window = start_on("https://mail.company.ru/");
    // Allowed before any input, unlike opening another program; later requests have to wait for
    // the user.
    EXPECT_TRUE(window.print_requested());  // a print view that prints as it opens
    EXPECT_FALSE(window.print_requested());
    EXPECT_FALSE(window.print_requested());
    window.user_input();
    EXPECT_TRUE(window.print_requested());
    EXPECT_FALSE(window.print_requested());
}

}  // namespace
