// Pages of the server offering to handle links: which calls reach the
// program, and only from the window's own document after the user's input.
#include "shell/handler_scripts.h"

#include <gtest/gtest.h>

#include "fake_engine.h"

namespace {

using shell::testing::fake;
using shell::testing::FakeEngine;
using shell::testing::FakeWindow;
using Clock = shell::Window::Clock;

// The port is part of the origin: the same host without it is port 443 and counts as another
// server.
constexpr const char* kServer = "https://mail.company.ru:8443";

TEST(RegistrationToOffer, OnlyTheProgramsSchemesWithATemplateOfTheCommittedServerDocumentsOrigin) {
    struct Case {
        // What the script says (scheme, url, base) is kept apart from the origin that was really
        // committed. offered is the absolute template expected, or nullopt for a refusal.
        const char* what;
        const char* scheme;
        const char* url;
        const char* base;
        const char* committed;
        std::optional<std::string> offered;
    };
    const std::string compose = std::string(kServer) + "/compose?to=%s";
    // A relative template is resolved against the base: /compose?to=%s under /inbox becomes the
    // server's /compose?to=%s. The scheme matches in any case but must be in the list given, which
    // here holds mailto alone, so tel and web+mail are refused too.
    const Case cases[] = {
        {"relative", "mailto", "/compose?to=%s", "https://mail.company.ru:8443/inbox", kServer, compose},
        {"upper case", "MailTo", "https://mail.company.ru:8443/compose?to=%s", "https://mail.company.ru:8443/",
         kServer, compose},
        {"another safelisted scheme", "tel", "/call?n=%s", "https://mail.company.ru:8443/", kServer, std::nullopt},
        {"a web+ scheme", "web+mail", "/compose?to=%s", "https://mail.company.ru:8443/", kServer, std::nullopt},
        {"another scheme", "http", "/compose?to=%s", "https://mail.company.ru:8443/", kServer, std::nullopt},
        {"another origin's template", "mailto", "https://evil.example/?to=%s", "https://mail.company.ru:8443/",
         kServer, std::nullopt},
        {"another port", "mailto", "https://mail.company.ru/?to=%s", "https://mail.company.ru:8443/", kServer,
         std::nullopt},
        {"a base elsewhere", "mailto", "/?to=%s", "https://evil.example/", kServer, std::nullopt},
        {"no %s", "mailto", "/compose?to=", "https://mail.company.ru:8443/", kServer, std::nullopt},
        {"not http", "mailto", "javascript:alert(1)//%s", "https://mail.company.ru:8443/", kServer, std::nullopt},
        // The script's word on where it runs counts for nothing: the
        // committed document is another origin's, whose own templates fail.
        {"another origin's page", "mailto", "https://evil.example/?to=%s", "https://evil.example/",
         "https://evil.example", std::nullopt},
        {"no document", "mailto", "/?to=%s", "about:blank", "null", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last three arguments come from the program and not from the page: the committed
        // origin, the origin that may offer, and the schemes it takes.
        const auto offered = shell::registration_to_offer({c.scheme, c.url, c.base}, c.committed, kServer, {"mailto"});
        EXPECT_EQ(offered ? std::optional(offered->url_template) : std::nullopt, c.offered);
    }
    // No origin may offer: nothing is.
    EXPECT_FALSE(shell::registration_to_offer({"mailto", "/?to=%s", kServer}, kServer, "", {"mailto"}));
}

TEST(RegistrationCall, ReadsTheIsolatedWorldsMessageAndNothingElse) {
    const auto call = shell::parse_registration_call(R"({"scheme":"mailto","url":"/?to=%s","base":"https://a/"})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->scheme, "mailto");
    EXPECT_EQ(call->url, "/?to=%s");
    EXPECT_EQ(call->base_url, "https://a/");
    // A missing base, a scheme that is a number, an array in place of an object, and text that is
    // not JSON: each yields no call at all, not one with gaps.
    for (const char* bad : {R"({"scheme":"mailto","url":"/?to=%s"})", R"({"scheme":1,"url":"x","base":"y"})",
                            R"(["mailto","/?to=%s","https://a/"])", "not json"})
        EXPECT_FALSE(shell::parse_registration_call(bad)) << bad;
    // Complete and well formed, so its length of over 20000 characters is what gets it refused.
    EXPECT_FALSE(shell::parse_registration_call(R"({"scheme":"mailto","url":")" + std::string(20000, 'a') +
                                                R"(%s","base":"https://a/"})"));
}

// One app window on the fake engine, with hooks that name the server and note each offer that gets
// through.
class HandlerOffers : public ::testing::Test {
protected:
    HandlerOffers() {
        config_.label = "main";
        config_.title = "velmora";
        config_.url = "index.html";
        config_.create_at_start = true;
        manifest_.identifier = "ru.example.app";
        manifest_.product_name = "velmora";
        manifest_.windows = {&config_, 1};
        shell::Hooks hooks;
        hooks.inside_origin = [](shell::App&, std::string_view origin) { return origin == kServer; };
        // Reads server_ at the time of the call, as the handler hook below does, so a test can
        // change or clear the server while the app runs.
        hooks.login_origin = [this](shell::App&) { return server_; };
        // Gives a page for any failure, which is why load_failed() can report true further down.
        hooks.error_page = [](shell::App&, const shell::LoadFailure&) { return std::optional<std::string>("<p>x</p>"); };
        hooks.handlers = shell::HandlerHooks{
            [this](shell::App&) { return server_; }, {"mailto"},
            [this](shell::App&, shell::Window& window, const shell::HandlerRegistration& registration) {
                // Notes the window beside the template, so a test can tell whose document made the
                // offer.
                offers_.emplace_back(window.label(), registration.url_template);
            }};
        app_ = shell::testing::fake_app(manifest_, record_, std::move(hooks));
        app_->ready();
    }

    FakeWindow& main() { return *fake(app_->get_window("main")); }
    // A page of the window's own: its response, as the scripts go in, then its document.
    static void go(FakeWindow& window, const std::string& url) {
        window.load_started();
        window.response_received({url, true, "", true, 200});
        window.committed(url);
    }
    // The token the handler scripts of the window's committed document got.
    static std::string token(const FakeWindow& window) {
        // Searched from the end, as the calls of earlier documents stay in the list. Empty if the
        // handler world was never called.
        for (auto call = window.page_calls.rbegin(); call != window.page_calls.rend(); ++call)
            if (call->world == shell::kHandlerWorld) return call->arguments.at("token");
        return {};
    }
    // Goes straight to the window without a token; the time can be given, so a test can let input
    // grow old without waiting.
    static void call(FakeWindow& window, Clock::time_point now = Clock::now()) { window.handler_called(kCall, now); }
    // The template is relative: with this base it becomes the server's /compose?to=%s.
    static constexpr const char* kCall =
        R"({"scheme":"mailto","url":"/compose?to=%s","base":"https://mail.company.ru:8443/settings"})";

    // This and offers_ are used by the hooks through the fixture, so they stand before app_ and
    // are destroyed after it.
    std::string server_ = kServer;
    std::vector<std::pair<std::string, std::string>> offers_;
    shell::WindowConfig config_;
    shell::Manifest manifest_;
    std::shared_ptr<FakeEngine::Record> record_ = std::make_shared<FakeEngine::Record>();
    std::unique_ptr<shell::App> app_;
};

TEST_F(HandlerOffers, TheServersTopDocumentsGetTheMethodAndItsRelayAsTheServerIsWhenTheyCome) {
    // A reference to the live map, so the checks at the end see the scripts gone.
    auto& scripts = main().page_scripts;
    ASSERT_TRUE(scripts.count(std::string(shell::kPageWorld)) && scripts.count(std::string(shell::kHandlerWorld)));
    for (const auto world : {shell::kPageWorld, shell::kHandlerWorld}) {
        const shell::PageScript& script = scripts.at(std::string(world));
        EXPECT_EQ(script.pattern, "https://mail.company.ru/*");
        // The port is checked by the scripts themselves.
        EXPECT_TRUE(script.source.ends_with(R"()("https://mail.company.ru:8443", "shell-register-protocol-handler");)"));
    }
    // Each document's relay gets the token its login script gets.
    go(main(), std::string(kServer) + "/inbox");
    // Login and handler scripts share one token for each document, so a message can be matched to
    // the document it came from.
    EXPECT_EQ(token(main()), main().login_token());
    EXPECT_EQ(token(main()).size(), 32u);

    // No server: no method anywhere.
    server_.clear();
    // The new server setting is taken up when the next page loads, and both scripts are removed.
    main().load("app://localhost/index.html");
    EXPECT_FALSE(scripts.count(std::string(shell::kPageWorld)) || scripts.count(std::string(shell::kHandlerWorld)));
}

TEST_F(HandlerOffers, AnOfferComesOnceAfterTheUsersInputInTheWindowsOwnServerDocument) {
    const std::string settings = std::string(kServer) + "/settings";
    const std::pair<std::string, std::string> offer{"main", std::string(kServer) + "/compose?to=%s"};
    go(main(), settings);
    const Clock::time_point start = Clock::now();

    call(main(), start);  // at load, no input
    EXPECT_TRUE(offers_.empty());
    main().user_input();
    // Not called on a window: the token alone finds the document the message belongs to.
    shell::Window::handler_script_message(token(main()), kCall);
    ASSERT_EQ(offers_.size(), 1u);
    EXPECT_EQ(offers_[0], offer);
    // The offer used up the input, so a second call needs a new one.
    call(main());  // the same click again
    EXPECT_EQ(offers_.size(), 1u);

    // Input long past, and input in the document before this one, count for nothing.
    main().user_input();
    // One second past the time for which input counts as fresh.
    call(main(), Clock::now() + shell::RegistrationInput::kFresh + std::chrono::seconds(1));
    main().user_input();
    // The same address, but a new document, which the earlier input does not carry over to.
    go(main(), settings);
    call(main());
    EXPECT_EQ(offers_.size(), 1u);

    // Another window had the user's input since.
    main().user_input();
    FakeWindow* popup = fake(main().new_window_requested(settings, true));
    ASSERT_NE(popup, nullptr);
    go(*popup, settings);
    // Input here takes the place of the main window's, which was still unused.
    popup->user_input();
    call(main());
    EXPECT_EQ(offers_.size(), 1u);
    // The pop-out of the server's origin may offer, with its own token only.
    const std::string last = token(main());
    go(main(), settings);
    shell::Window::handler_script_message(last, kCall);
    EXPECT_EQ(offers_.size(), 1u);
    // The pop-out still has its own document and its unused input, so its offer goes through under
    // its own label.
    shell::Window::handler_script_message(token(*popup), kCall);
    ASSERT_EQ(offers_.size(), 2u);
    EXPECT_EQ(offers_[1].first, popup->label());

    // Another origin's document, and our error page in the server's place,
    // offer nothing, whatever their script says.
    go(main(), "https://evil.example/");
    main().user_input();
    call(main());
    ASSERT_TRUE(main().load_failed({shell::LoadFailure::Kind::Unreachable, settings}));
    // The address committed is the server's, but after the failed load the document is the error
    // page, so the address alone is not enough.
    main().committed(settings);
    main().user_input();
    call(main());
    EXPECT_EQ(offers_.size(), 2u);
}

}  // namespace
