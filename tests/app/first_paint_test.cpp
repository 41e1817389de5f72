// When the connection page has decided: only the answer to get_server
// settles it, and only a saved address outside setup mode takes the page away.
#include "app/first_paint.h"

#include <gtest/gtest.h>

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

}  // namespace
