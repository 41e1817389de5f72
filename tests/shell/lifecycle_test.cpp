// Windows that pages open, and how windows and the app end: the secondary
// window of the saved server's origin, the page's leave check before a window
// or the app goes, and the deadline for a page that never answers.
#include <gtest/gtest.h>

#include "brotli_stream.h"
#include "fake_engine.h"
#include "shell/app.h"

namespace {

using nlohmann::json;
using shell::testing::FakeEngine;
using shell::testing::FakeWindow;
using shell::testing::fake;

constexpr const char* kServer = "https://mail.company.ru";

using shell::testing::brotli;

class Lifecycle : public ::testing::Test {
protected:
    Lifecycle() {
        config_.label = "main";
        config_.title = "velmora";
        manifest_.product_name = "velmora";
        manifest_.identifier = "ru.example.app";
        manifest_.windows = {&config_, 1};
        files_[0] = {"/index.html", page_};
        manifest_.files = {files_, {}};
        shell::Hooks hooks;
        hooks.inside_origin = [this](shell::App&, std::string_view origin) {
            asked_origins_.emplace_back(origin);
            return origin == kServer;
        };
        hooks.invoke = [](shell::App&, const shell::Invocation&) -> std::optional<shell::CommandReply> {
            return shell::CommandReply(json("ran"));
        };
        app_ = shell::testing::fake_app(manifest_, record_, std::move(hooks));
        app_->ready();
        main().load_started();
        main().committed(std::string(kServer) + "/?client=desktop");
        main().loaded.clear();
    }

    FakeWindow& main() { return *fake(app_->get_window("main")); }

    // Lets the oldest pending timer fire, as if its time had come.
    bool fire_next() {
        for (std::size_t i = 0; i < record_->timers.size(); ++i) {
            auto timer = record_->timers[i];
            if (timer->done) continue;
            timer->done = true;
            timer->fire();
            return true;
        }
        return false;
    }

    // A click in the main window's page that opens `target` in a new window.
    FakeWindow* open_from_main(std::string_view target) {
        main().user_input();
        return fake(main().new_window_requested(target, true));
    }

    FakeWindow& popup() {
        FakeWindow* window = open_from_main(std::string(kServer) + "/compose");
        EXPECT_NE(window, nullptr);
        window->load_started();
        window->committed(std::string(kServer) + "/compose");
        return *window;
    }

    shell::WindowConfig config_;
    shell::Manifest manifest_;
    std::vector<std::uint8_t> page_ = brotli("<p>ours</p>");
    shell::EmbeddedFile files_[1];
    std::vector<std::string> asked_origins_;
    std::shared_ptr<FakeEngine::Record> record_ = std::make_shared<FakeEngine::Record>();
    std::unique_ptr<shell::App> app_;
};

TEST_F(Lifecycle, TheSavedServersOriginOpensARelatedWindowOfTheAppOthersGoOutsideOnePerInput) {
    // Without an input of the user, nothing opens.
    EXPECT_EQ(fake(main().new_window_requested(std::string(kServer) + "/compose", true)), nullptr);

    FakeWindow* window = open_from_main("HTTPS://Mail.Company.ru:443/compose?id=1");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(asked_origins_.back(), kServer);  // the program decides on the serialised origin
    EXPECT_TRUE(window->secondary());
    EXPECT_NE(window->label(), "main");
    EXPECT_EQ(app_->get_window(window->label()), window);
    EXPECT_EQ(window->opener, "main");
    const shell::WindowConfig& made = record_->configs.back();
    EXPECT_EQ(made.title, "velmora");
    EXPECT_EQ(made.width, shell::App::kSecondaryWindowSize.width);
    EXPECT_EQ(made.height, shell::App::kSecondaryWindowSize.height);
    EXPECT_TRUE(made.center);
    // The web view loads the page's request itself; the window shows once it is ready.
    EXPECT_TRUE(window->loaded.empty());
    EXPECT_FALSE(window->shown_with_focus.has_value());
    window->ready_to_show();
    EXPECT_EQ(window->shown_with_focus, true);

    // The same click opens nothing more, inside or outside.
    EXPECT_EQ(fake(main().new_window_requested(std::string(kServer) + "/again", true)), nullptr);
    main().new_window_requested("https://example.com/x", true);
    EXPECT_TRUE(main().opened.empty());

    // Another origin goes to the user's browser as before.
    EXPECT_EQ(open_from_main("http://mail.company.ru/compose"), nullptr);
    EXPECT_EQ(main().opened, std::vector<std::string>{"http://mail.company.ru/compose"});
    // A blank window belongs to its opener's origin, which fills it.
    EXPECT_NE(open_from_main("about:blank"), nullptr);
    EXPECT_NE(open_from_main(""), nullptr);
    // A page opened in a secondary window may open the next one.
    window->user_input();
    EXPECT_NE(window->new_window_requested(std::string(kServer) + "/print", true), nullptr);

    // The built-in page (an opaque origin) never opens a window of the app.
    main().committed("app://localhost/index.html");
    EXPECT_EQ(open_from_main("about:blank"), nullptr);
    EXPECT_EQ(record_->created.size(), 5u);  // main and four secondary windows

    // The app's menu never reaches them.
    ASSERT_TRUE(app_->set_menu(shell::Menu{{{"velmora", {{false, "quit_app", "Quit"}}}}}));
    EXPECT_TRUE(main().menu.has_value());
    EXPECT_FALSE(window->menu.has_value());
}

TEST_F(Lifecycle, ASecondaryWindowNeverHoldsTheBuiltInPageNorReachesACommand) {
    FakeWindow& window = popup();
    for (const char* target : {"app://localhost/index.html", "app://localhost/index.html?setup=1", "APP://localhost/",
                               "app://localhost:1/index.html"})
        EXPECT_FALSE(window.navigation_requested(target, true)) << target;
    EXPECT_TRUE(window.navigation_requested(std::string(kServer) + "/inbox", false));
    // The main window goes there when the app takes it there, not when a page does.
    EXPECT_FALSE(main().navigation_requested("app://localhost/index.html?setup=1", true));
    main().load("app://localhost/index.html?setup=1");
    EXPECT_TRUE(main().navigation_requested("app://localhost/index.html?setup=1", false));
    EXPECT_FALSE(main().navigation_requested("app://localhost/index.html?setup=1", false));  // once

    using shell::ResponseVerdict;
    EXPECT_EQ(window.response_received({"app://localhost/index.html", true, "", true}), ResponseVerdict::Ignore);
    EXPECT_EQ(window.response_received({"app://localhost/index.html", false, "", true}), ResponseVerdict::Ignore);
    EXPECT_EQ(window.response_received({"https://mail.company.ru/a", true, "", true}), ResponseVerdict::Show);
    EXPECT_EQ(main().response_received({"app://localhost/index.html", true, "", true}), ResponseVerdict::Show);

    EXPECT_EQ(app_->serve("app://localhost/index.html", &window).status, 404);
    EXPECT_EQ(app_->serve("app://localhost/index.html", &main()).status, 200);

    // Were one of our documents to stand there anyway, it would still be remote.
    window.committed("app://localhost/index.html");
    EXPECT_FALSE(window.shows_builtin_document());
    EXPECT_EQ(json::parse(window.bridge_message(R"({"id":1,"name":"get_server"})"))["ok"], false);
    main().committed("app://localhost/index.html");
    EXPECT_EQ(json::parse(main().bridge_message(R"({"id":1,"name":"get_server"})"))["value"], "ran");
}

TEST_F(Lifecycle, APageClosesOnlyAWindowItOpenedAndTheMainWindowTakesTheRestAlong) {
    FakeWindow& first = popup();
    const std::string first_label = first.label();
    first.page_lets_go();  // window.close()
    EXPECT_EQ(app_->get_window(first_label), nullptr);
    main().page_lets_go();  // the server's page cannot close the app's own window
    EXPECT_NE(app_->get_window("main"), nullptr);
    EXPECT_FALSE(record_->quit_status.has_value());

    // A crash that comes back soon closes a secondary window: it has no page
    // of the app to fall back on.
    FakeWindow& crashing = popup();
    const std::string crashing_label = crashing.label();
    const auto t0 = shell::Window::Clock::time_point{} + std::chrono::hours(1);
    crashing.web_process_terminated(false, t0);
    EXPECT_EQ(crashing.loaded, std::vector<std::string>{std::string(kServer) + "/compose"});
    crashing.web_process_terminated(false, t0);
    EXPECT_EQ(app_->get_window(crashing_label), nullptr);

    FakeWindow& open = popup();
    EXPECT_FALSE(app_->ends_with(open));
    EXPECT_TRUE(app_->ends_with(main()));
    main().closed();
    EXPECT_EQ(record_->quit_status, 0);
}

TEST_F(Lifecycle, QuittingAsksEveryPageOneAtATimeAndEndsWhenAllLetGo) {
    FakeWindow& older = popup();
    FakeWindow& newer = popup();
    app_->quit(0);
    // The newest window a page opened first, the main window last.
    EXPECT_EQ(newer.leave_asks, 1);
    EXPECT_EQ(older.leave_asks, 0);
    EXPECT_EQ(main().leave_asks, 0);
    newer.page_lets_go();
    EXPECT_NE(app_->get_window(newer.label()), nullptr);  // it stays until the app ends
    EXPECT_EQ(older.leave_asks, 1);
    older.page_lets_go();
    EXPECT_EQ(main().leave_asks, 1);
    EXPECT_FALSE(record_->quit_status.has_value());
    main().page_lets_go();
    EXPECT_EQ(record_->quit_status, 0);
}

TEST_F(Lifecycle, ACheckOnScreenWaitsForTheUserAndStayingKeepsTheApp) {
    app_->quit(0);
    ASSERT_EQ(record_->pending_timers(), 1);
    EXPECT_EQ(record_->timers.back()->delay, shell::Window::kLeaveDeadline);
    main().leave_check_shown();
    EXPECT_EQ(record_->fire_timers(), 0);  // no deadline while the user decides

    // The user stays: the check goes, and the page does not let go.
    main().page_dialog_closed();
    main().user_input();
    EXPECT_FALSE(record_->quit_status.has_value());
    // A later "quit" starts over with the check, not at once.
    app_->quit(0);
    EXPECT_FALSE(record_->quit_status.has_value());
    EXPECT_EQ(main().leave_asks, 2);
    main().leave_check_shown();
    main().page_dialog_closed();
    main().page_lets_go();  // this time the user leaves
    EXPECT_EQ(record_->quit_status, 0);
}

TEST_F(Lifecycle, APageThatNeverAnswersOrASecondRequestEndsTheAppAnyway) {
    // A page caught in its script: the deadline leaves it behind.
    FakeWindow& hung = popup();
    app_->quit(0);
    EXPECT_EQ(hung.leave_asks, 1);
    EXPECT_TRUE(fire_next());
    EXPECT_EQ(main().leave_asks, 1);
    EXPECT_FALSE(record_->quit_status.has_value());
    EXPECT_TRUE(fire_next());
    EXPECT_EQ(record_->quit_status, 0);

    // A second request while the check is on screen.
    record_->quit_status.reset();
    app_->quit(0);
    main().leave_check_shown();
    app_->quit(0);
    EXPECT_EQ(record_->quit_status, 0);
}

TEST_F(Lifecycle, TheCloseButtonQuitsFromTheMainWindowAndClosesASecondaryWindowAfterItsCheck) {
    main().close_requested_by_user();
    EXPECT_EQ(main().leave_asks, 1);
    main().page_lets_go();
    EXPECT_EQ(record_->quit_status, 0);
    record_->quit_status.reset();

    FakeWindow& window = popup();
    const std::string label = window.label();
    window.close_requested_by_user();
    EXPECT_EQ(window.leave_asks, 1);
    window.leave_check_shown();
    window.page_dialog_closed();
    window.user_input();  // stayed
    EXPECT_EQ(app_->get_window(label), &window);
    window.close_requested_by_user();
    EXPECT_EQ(window.leave_asks, 2);
    window.page_lets_go();
    EXPECT_EQ(app_->get_window(label), nullptr);

    // Hung: the deadline closes it; asked twice, it goes at once.
    FakeWindow& hung = popup();
    const std::string hung_label = hung.label();
    hung.close_requested_by_user();
    EXPECT_EQ(record_->fire_timers(), 1);
    EXPECT_EQ(app_->get_window(hung_label), nullptr);
    FakeWindow& twice = popup();
    const std::string twice_label = twice.label();
    twice.close_requested_by_user();
    twice.close_requested_by_user();
    EXPECT_EQ(app_->get_window(twice_label), nullptr);
    EXPECT_FALSE(record_->quit_status.has_value());

    // A window that goes while the quit waits on it is passed over.
    FakeWindow& gone = popup();
    app_->quit(0);
    gone.closed();
    EXPECT_EQ(main().leave_asks, 2);
}

TEST_F(Lifecycle, OneInputOpensOneWindowWhicheverWindowAsks) {
    FakeWindow& window = popup();
    window.user_input();
    // The pop-out's click handler calls both window.open and opener.open.
    EXPECT_NE(window.new_window_requested(std::string(kServer) + "/a", true), nullptr);
    EXPECT_EQ(main().new_window_requested(std::string(kServer) + "/b", true), nullptr);
    main().new_window_requested("https://example.com/", true);
    EXPECT_TRUE(main().opened.empty());
}

TEST_F(Lifecycle, APopOutStaysOnTheSavedServersOriginWhereverItIsSentLater) {
    using shell::ResponseVerdict;
    FakeWindow& window = popup();
    // Its opener (or a redirect) sends it elsewhere: the user's browser gets
    // the address, once per input, and the pop-out keeps its page.
    EXPECT_EQ(window.response_received({"https://other.example/x", true, "", true}), ResponseVerdict::Ignore);
    EXPECT_TRUE(window.opened.empty());  // the click that opened it is spent
    main().user_input();
    EXPECT_EQ(window.response_received({"https://other.example/x", true, "", true}), ResponseVerdict::Ignore);
    EXPECT_EQ(window.opened, std::vector<std::string>{"https://other.example/x"});
    EXPECT_EQ(window.response_received({"https://other.example/frame", false, "", true}), ResponseVerdict::Show);
    EXPECT_EQ(window.response_received({std::string(kServer) + "/next", true, "", true}), ResponseVerdict::Show);

    // window.open('/redirect?to=…'): the pop-out never showed a page, so it
    // goes, and the address it was sent to opens outside instead.
    FakeWindow* blank = open_from_main(std::string(kServer) + "/redirect");
    ASSERT_NE(blank, nullptr);
    const std::string label = blank->label();
    EXPECT_EQ(blank->response_received({"https://other.example/y", true, "", true}), ResponseVerdict::Ignore);
    EXPECT_EQ(blank->opened, std::vector<std::string>{"https://other.example/y"});
    record_->fire_timers();
    EXPECT_EQ(app_->get_window(label), nullptr);
}

TEST_F(Lifecycle, PopOutsComeBackWhenTheMainWindowEndsTheProcessTheyShare) {
    FakeWindow& window = popup();
    FakeWindow* blank = open_from_main(std::string(kServer) + "/slow");
    ASSERT_NE(blank, nullptr);
    const std::string blank_label = blank->label();
    // The main window's load is never begun: it ends the web process.
    main().load("app://localhost/index.html?setup=1");
    ASSERT_EQ(record_->fire_timers(), 1);
    main().web_process_terminated(true);
    window.web_process_terminated(true);
    blank->web_process_terminated(true);
    EXPECT_EQ(window.loaded, std::vector<std::string>{std::string(kServer) + "/compose"});
    EXPECT_EQ(app_->get_window(blank_label), nullptr);  // it showed nothing yet
    EXPECT_EQ(main().loaded.size(), 2u);  // its own load only, asked again
}

TEST_F(Lifecycle, ALoadWaitsForTheUsersAnswerToTheCheckRatherThanEndingThePage) {
    main().load("app://localhost/index.html?setup=1");
    ASSERT_EQ(record_->pending_timers(), 1);
    main().leave_check_shown();
    EXPECT_EQ(record_->fire_timers(), 0);
    EXPECT_EQ(main().terminations, 0);
}

}  // namespace
