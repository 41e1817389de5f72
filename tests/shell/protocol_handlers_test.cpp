// A page's offer to handle mailto: links, and where a handled link goes.
#include "shell/protocol_handlers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using shell::HandlerRegistration;
using Outcome = HandlerRegistration::Outcome;

constexpr const char* kPage = "https://mail.company.ru/app/?_task=mail";
// Scheme and host, with the default port left out, so a template on port 8443 or on http counts as
// another origin.
constexpr const char* kOrigin = "https://mail.company.ru";

TEST(ProtocolHandlers, RegistrationsAreNormalisedOrRefusedAsTheStandardSays) {
    // Refused rows keep url_template empty, so comparing it also checks that a refusal hands back
    // no template.
    struct Case {
        const char* scheme;
        const char* url;
        Outcome outcome;
        const char* url_template;
    };
    const Case cases[] = {
        {"mailto", "/app/?_action=compose&_to=%s", Outcome::Accepted, "https://mail.company.ru/app/?_action=compose&_to=%s"},
        {"MailTo", "compose?to=%s", Outcome::Accepted, "https://mail.company.ru/app/compose?to=%s"},
        {"web+mail", "https://mail.company.ru/?u=%s", Outcome::Accepted, "https://mail.company.ru/?u=%s"},
        // Not safelisted, and not web+ with lower alphas only.
        {"http", "/?u=%s", Outcome::SecurityError, ""},
        {"javascript", "/?u=%s", Outcome::SecurityError, ""},
        {"web+", "/?u=%s", Outcome::SecurityError, ""},
        {"web+Mail1", "/?u=%s", Outcome::SecurityError, ""},
        // No place for the link, or no URL at all.
        {"mailto", "/compose?to=", Outcome::SyntaxError, ""},
        {"mailto", "https://[bad/%s", Outcome::SyntaxError, ""},
        // Another origin (host, port or scheme), or no web address.
        {"mailto", "https://evil.example/?to=%s", Outcome::SecurityError, ""},
        {"mailto", "https://mail.company.ru:8443/?to=%s", Outcome::SecurityError, ""},
        {"mailto", "http://mail.company.ru/?to=%s", Outcome::SecurityError, ""},
        {"mailto", "data:text/html,%s", Outcome::SecurityError, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + " " + c.url);
        const auto got = shell::normalize_protocol_handler(c.scheme, c.url, kPage, kOrigin);
        EXPECT_EQ(got.outcome, c.outcome);
        EXPECT_EQ(got.url_template, c.url_template);
    }
}

// An opaque origin is serialised as "null". The scheme, template and page here would pass with
// kOrigin, so the origin argument alone causes the refusal.
TEST(ProtocolHandlers, AnOpaqueOriginSharesNoTemplate) {
    EXPECT_EQ(shell::normalize_protocol_handler("mailto", "https://mail.company.ru/?to=%s", kPage, "null").outcome,
              Outcome::SecurityError);
}

TEST(ProtocolHandlers, TheWholeLinkIsEncodedAsOneComponentInPlaceOfTheFirstPlaceholder) {
    const std::string base = "https://mail.company.ru/?_action=compose&_to=%s";
    // The Cyrillic text ends up encoded twice. Parsing the link turns "О" into its UTF-8 bytes
    // %D0%9E, and encoding the whole link as one component then turns each "%" into "%25", giving
    // %25D0%259E. One decoding by the receiving page gives back a valid mailto: link.
    EXPECT_EQ(shell::handler_target(base, "mailto:bob@example.com?subject=Отчёт&cc=eve@example.com"),
              "https://mail.company.ru/?_action=compose&_to="
              "mailto%3Abob%40example.com%3Fsubject%3D%25D0%259E%25D1%2582%25D1%2587%25D1%2591%25D1%2582"
              "%26cc%3Deve%40example.com");
    // Only the first "%s" is replaced, and "+" or "&" in the link cannot add parameters.
    EXPECT_EQ(shell::handler_target("https://mail.company.ru/?a=%s&b=%s", "mailto:a+b@x.ru?body=1&2"),
              "https://mail.company.ru/?a=mailto%3Aa%2Bb%40x.ru%3Fbody%3D1%262&b=%s");
    // A scheme with nothing after it is still a link; only its colon needs encoding.
    EXPECT_EQ(shell::handler_target(base, "mailto:"), "https://mail.company.ru/?_action=compose&_to=mailto%3A");
    // Text without a scheme does not parse as a link, so there is no target at all, not a template
    // filled with raw text.
    EXPECT_EQ(shell::handler_target(base, "not a uri"), std::nullopt);
}

}  // namespace
