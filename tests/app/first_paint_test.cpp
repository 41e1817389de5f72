// When the connection page has decided: only the answer to get_server
// settles it, and only a saved address outside setup mode takes the page away.
#include "app/first_paint.h"

#include <gtest/gtest.h>

#include "fake_engine.h"
#include "shell/app.h"

namespace {

using nlohmann::json;
using shell::PageDecision;

constexpr const char* kPage = "app://localhost/index.html";

TEST(PageDecision, OnlyASavedAddressOutsideSetupModeTakesThePageAway) {
    struct Case {
        const char* page;
        const char* command;
        shell::CommandReply reply;
        std::optional<PageDecision> decision;
    };
    const std::string page = kPage;
    const std::string setup = page + "?setup=1";
    const Case cases[] = {
        {kPage, "get_server", json("https://mail.company.ru"), PageDecision::Leave},
        {kPage, "get_server", json(nullptr), PageDecision::Stay},  // first start: the form
        {kPage, "get_server", json(""), PageDecision::Stay},       // an empty address is none
        {kPage, "get_server", shell::fail("Не удалось прочитать"), PageDecision::Stay},  // the page asks, as at a first start
        {setup.c_str(), "get_server", json("https://mail.company.ru"), PageDecision::Stay},
        {setup.c_str(), "get_server", json(nullptr), PageDecision::Stay},
        // The page's start and its later calls tell nothing.
        {kPage, "remember_shell_url", json(nullptr), std::nullopt},
        {kPage, "save_server", json("https://mail.company.ru"), std::nullopt},
        {kPage, "reset_server", json(nullptr), std::nullopt},
    };
    for (const Case& c : cases) {
        shell::Invocation call;
        call.command = c.command;
        EXPECT_EQ(velmora::page_decision(c.page, call, c.reply), c.decision) << c.page << " " << c.command;
    }
}

TEST(PageDecision, SetupModeIsAQueryParameterNamedSetupAsThePageReadsIt) {
    const std::pair<const char*, bool> cases[] = {
        {"app://localhost/index.html", false},
        {"app://localhost/index.html?", false},
        {"app://localhost/index.html?setup=1", true},
        {"app://localhost/index.html?setup", true},
        {"app://localhost/index.html?setup=", true},
        {"app://localhost/index.html?a=1&setup=0", true},  // any value
        {"app://localhost/index.html?%73etup", true},      // names are decoded
        {"app://localhost/index.html?setupx=1&xsetup", false},
        {"app://localhost/index.html?a=setup", false},     // a value, not a name
        {"app://localhost/index.html#?setup", false},      // the fragment is no query
        {"app://localhost/index.html?a#&setup", false},
    };
    for (const auto& [url, expected] : cases) EXPECT_EQ(velmora::setup_mode(url), expected) << url;
}

// The engine drops a page's move to such a port without a word: the window
// must say why, whether the page learnt the address while still held back or
// after its deadline had shown it.
TEST(PageDecision, ASavedAddressOnARefusedPortGetsTheErrorPageHoweverLateThePageLearnsIt) {
    for (bool late : {false, true}) {
        shell::WindowConfig config;
        config.label = "main";
        config.create_at_start = true;
        config.url = "index.html";
        shell::Manifest manifest;
        manifest.identifier = "ru.example.velmora";
        manifest.windows = {&config, 1};
        shell::Hooks hooks;
        hooks.invoke = [](shell::App&, const shell::Invocation& call) -> std::optional<shell::CommandReply> {
            if (call.command == "get_server") return shell::CommandReply(json("http://127.0.0.1:993"));
            return std::nullopt;
        };
        hooks.first_paint = shell::FirstPaintHooks{velmora::kPageBackground, velmora::on_page_call};
        hooks.error_page = [](shell::App&, const shell::LoadFailure&) -> std::optional<std::string> { return "error"; };
        auto record = std::make_shared<shell::testing::FakeEngine::Record>();
        auto app = shell::testing::fake_app(manifest, record, std::move(hooks));
        app->ready();
        shell::testing::FakeWindow& window = *shell::testing::fake(app->get_window("main"));
        window.load_started();
        window.committed(kPage);
        if (late) {
            EXPECT_EQ(record->fire_timers(), 1);  // the hold's deadline shows the page undecided
        }
        window.bridge_message(json{{"id", 1}, {"name", "get_server"}}.dump());
        EXPECT_EQ(record->fire_timers(), 1) << late;
        ASSERT_EQ(window.error_pages.size(), 1u) << late;
        EXPECT_EQ(window.error_pages[0].first, "http://127.0.0.1:993");
        ASSERT_TRUE(window.failure());
        EXPECT_EQ(window.failure()->kind, shell::LoadFailure::Kind::RefusedPort);
    }
}

}  // namespace
