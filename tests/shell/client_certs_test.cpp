/*
 * Checks how the app picks a client certificate, and passes on a PIN, when a server asks. The
 * first tests call the name comparison and the rule matching directly; the rest drive an app over
 * a fake engine, whose window holds the certificates on offer and records the forms and answers.
 * The app compares a request's origin with the login origin, then answers from the company's rule
 * or the remembered choice, or opens a chooser that reports back through `certificate_chosen`. A
 * remembered choice lasts until a load fails because of the certificate.
 */
#include "shell/client_certs.h"

#include <gtest/gtest.h>

#include "fake_engine.h"
#include "temp_dir.h"

namespace {

using shell::CertificatePreselection;
using shell::ClientCertificate;
using shell::testing::fake;
using shell::testing::FakeEngine;
using shell::testing::FakeWindow;

constexpr char kServer[] = "https://mail.company.ru";
// Counted in seconds since the Unix epoch. For an expired certificate the tests pass 1000 instead,
// about 17 minutes into 1970.
constexpr std::int64_t kFuture = 4102444800;  // 2100-01-01

// Only the id, the issuer and the end date vary, since the tests match and filter by these; the
// subject is the same for every certificate.
ClientCertificate certificate(std::string id, std::string issuer, std::int64_t not_after = kFuture) {
    return {std::move(id), "CN=Alice,O=Company", std::move(issuer), "Card", not_after};
}

TEST(ClientCertificates, DistinguishedNamesCompareByAttributeAndGiveTheirCommonName) {
    EXPECT_EQ(shell::common_name("CN=Alice Tester,O=Velmora"), "Alice Tester");
    // The attribute type matches in any case, spaces around `=` are dropped, and the escaped comma
    // belongs to the value instead of starting a new attribute.
    EXPECT_EQ(shell::common_name("O=Velmora, cn = Bob\\, Jr."), "Bob, Jr.");
    EXPECT_EQ(shell::common_name("O=Velmora"), "");
    EXPECT_TRUE(shell::same_dn("CN=Company CA,O=Company", "cn=Company CA, O=Company"));
    EXPECT_FALSE(shell::same_dn("CN=Company CA,O=Company", "CN=Company CA"));
    EXPECT_FALSE(shell::same_dn("CN=Company CA", "CN=company ca"));  // values keep their case
    // Two empty names don't count as equal, so one missing name can't match another.
    EXPECT_FALSE(shell::same_dn("", ""));
}

// An empty field of the rule sets no condition, yet a rule with both fields empty chooses nothing.
// Filled fields must hold for the same certificate, and its id is returned only if no other
// certificate fits too.
TEST(ClientCertificates, TheCompanysRuleChoosesOnlyWhenExactlyOneCertificateFits) {
    // Both URIs carry `id=%01` and differ in the token, so `pkcs11:id=%01` alone fits two and
    // chooses none; adding the issuer leaves one. A pattern may list fewer attributes than the URI
    // it matches.
    const std::string card = "pkcs11:model=SoftHSM;token=Company%20Card;id=%01;type=cert";
    const std::string other = "pkcs11:token=Home;id=%01;type=cert";
    const std::vector<ClientCertificate> usable = {certificate(card, "CN=Company CA,O=Company"),
                                                   certificate(other, "CN=Other CA")};
    struct Case {
        const char* what;
        CertificatePreselection rule;
        std::vector<ClientCertificate> certificates;
        std::optional<std::string> chosen;
    } cases[] = {
        {"nothing named", {}, usable, std::nullopt},
        {"the issuer", {"CN=Company CA, O=Company", ""}, usable, card},
        {"an issuer no certificate has", {"CN=Nobody", ""}, usable, std::nullopt},
        {"a URI pattern", {"", "pkcs11:token=Company%20Card"}, usable, card},
        {"a pattern of two attributes, one wrong", {"", "pkcs11:token=Company%20Card;id=%02"}, usable, std::nullopt},
        {"both, agreeing", {"CN=Company CA,O=Company", "pkcs11:id=%01"}, usable, card},
        {"both, disagreeing", {"CN=Other CA", "pkcs11:token=Company%20Card"}, usable, std::nullopt},
        {"two fit", {"", "pkcs11:id=%01"}, usable, std::nullopt},
        {"a file's certificate by issuer", {"CN=Other CA", ""}, {certificate("file:/a.p12", "CN=Other CA")},
         "file:/a.p12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shell::preselected(c.certificates, c.rule), c.chosen);
    }
}

// An app with one window, `main`, already running when a test body starts, so `main()` can
// dereference the window at once.
class Certificates : public ::testing::Test {
protected:
    Certificates() {
        config_.label = "main";
        config_.title = "velmora";
        config_.url = "index.html";
        config_.create_at_start = true;
        manifest_.identifier = "ru.example.app";
        manifest_.product_name = "velmora";
        manifest_.windows = {&config_, 1};
        shell::Hooks hooks;
        hooks.login_origin = [](shell::App&) { return std::string(kServer); };
        // Returns `rule_` as it stands when the hook is called, so a test can still set the rule
        // after the app has started.
        hooks.certificate_preselection = [this](const shell::App&) { return rule_; };
        shell::BaseDirs dirs;
        dirs.data = dir_.path();
        app_ = shell::testing::fake_app(manifest_, record_, std::move(hooks), {}, std::move(dirs));
        app_->ready();
    }

    FakeWindow& main() { return *fake(app_->get_window("main")); }

    velmora::testing::TempDir dir_;
    CertificatePreselection rule_;
    shell::WindowConfig config_;
    shell::Manifest manifest_;
    std::shared_ptr<FakeEngine::Record> record_ = std::make_shared<FakeEngine::Record>();
    // Declared last so that it is destroyed first: the hook reads `rule_` through `this`, and the
    // app was set up with the directory and the manifest above.
    std::unique_ptr<shell::App> app_;
};

TEST_F(Certificates, TheSavedServerAloneIsAskedOnceARunUntilItRefusesTheChoice) {
    FakeWindow& window = main();
    window.certificates = {certificate("pkcs11:id=%01", "CN=Company CA"),
                           certificate("pkcs11:id=%02", "CN=Company CA", 1000)};
    // Another origin (a frame, a window that left the server): nothing, silently.
    EXPECT_FALSE(window.certificate_requested("https://evil.example", "evil.example"));
    EXPECT_TRUE(window.certificate_forms.empty());

    // True means that the request was taken, not that a certificate has gone out: the answer
    // follows when the user chooses.
    ASSERT_TRUE(window.certificate_requested(kServer, "mail.company.ru"));
    ASSERT_EQ(window.certificate_forms.size(), 1U);
    const auto& rows = window.certificate_forms[0].rows;
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_TRUE(rows[0].usable);
    EXPECT_FALSE(rows[1].usable);  // expired: shown, not offered
    // A second request while the chooser is open gets none.
    EXPECT_FALSE(window.certificate_requested(kServer, "mail.company.ru"));
    window.certificate_chosen("pkcs11:id=%01");
    // Remembered: the next handshake gets it without a dialog.
    ASSERT_TRUE(window.certificate_requested(kServer, "mail.company.ru"));
    EXPECT_EQ(window.certificate_forms.size(), 1U);
    // One answer came from the chooser and the second from the remembered choice, while the count
    // of forms stayed at one.
    EXPECT_EQ(window.certificate_answers,
              (std::vector<std::optional<std::string>>{"pkcs11:id=%01", "pkcs11:id=%01"}));

    // Refused by the server: the next try asks again.
    window.load_failed({shell::LoadFailure::Kind::ClientCertificate, std::string(kServer) + "/mail/"});
    // The failed page lies below the server's origin, and its kind, `ClientCertificate`, is what
    // drops the remembered choice. Without that the refused certificate would be sent again and no
    // second form would open.
    ASSERT_TRUE(window.certificate_requested(kServer, "mail.company.ru"));
    EXPECT_EQ(window.certificate_forms.size(), 2U);
    window.certificate_chosen(std::nullopt);  // cancelled: none, and nothing remembered
    EXPECT_EQ(window.certificate_answers.back(), std::nullopt);
    ASSERT_TRUE(window.certificate_requested(kServer, "mail.company.ru"));
    EXPECT_EQ(window.certificate_forms.size(), 3U);
}

TEST_F(Certificates, TheCompanysCertificateGoesWithoutAskingWhenItAloneFits) {
    FakeWindow& window = main();
    rule_.issuer = "CN=Company CA";
    // The company's expired one is no choice: the only usable one goes.
    window.certificates = {certificate("pkcs11:id=%01", "CN=Company CA"),
                           certificate("pkcs11:id=%02", "CN=Company CA", 1000),
                           certificate("pkcs11:id=%03", "CN=Other CA")};
    // Of the three, `%02` has the right issuer but has expired, and `%03` has another issuer. The
    // expired one must be left out before the rule is applied, or two would fit and the user would
    // be asked.
    ASSERT_TRUE(window.certificate_requested(kServer, "mail.company.ru"));
    EXPECT_TRUE(window.certificate_forms.empty());
    EXPECT_EQ(window.certificate_answers, (std::vector<std::optional<std::string>>{"pkcs11:id=%01"}));
    // Never to another origin, even the company's choice.
    EXPECT_FALSE(window.certificate_requested("https://other.company.ru", "other.company.ru"));
}

TEST_F(Certificates, ThePinGoesOnceToTheSavedServerAndIsNotKept) {
    FakeWindow& window = main();
    shell::PinChallenge challenge{"https://evil.example", "Card"};
    EXPECT_FALSE(window.pin_requested(challenge));
    challenge.origin = kServer;
    // With both flags set the form has to carry an error text and a text about the tries left.
    challenge.retry = true;
    challenge.final_try = true;
    ASSERT_TRUE(window.pin_requested(challenge));
    ASSERT_EQ(window.pin_forms.size(), 1U);
    EXPECT_FALSE(window.pin_forms[0].error.empty());
    EXPECT_FALSE(window.pin_forms[0].tries.empty());
    // The first answer uses up the pending challenge, which is why the second call below adds
    // nothing to `pin_answers`.
    window.pin_answered("1234");
    window.pin_answered("again");  // nothing held: nothing sent
    EXPECT_EQ(window.pin_answers, (std::vector<std::optional<std::string>>{"1234"}));
}

}  // namespace
