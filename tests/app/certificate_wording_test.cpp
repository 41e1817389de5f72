/*
 * Checks the texts and flags worked out for two dialogs, the certificate chooser and the PIN
 * prompt, and the parsing of a company file's rule for preselecting a certificate. Plain structs
 * or text go in and plain structs come out, so no window, card or engine is needed. Where many
 * inputs share one path, a table of cases is walked under SCOPED_TRACE, so that a failure names
 * its row.
 */
#include "app/certificate_wording.h"

#include <gtest/gtest.h>

#include "app/config.h"

namespace velmora {
namespace {

TEST(CertificateWording, TheChooserNamesEachCertificateAndGreysTheExpired) {
    shell::CertificateAsk ask;
    ask.host = "mail.company.ru";
    // The clock is an input: 1800000000 falls in January 2027, between the two expiry times below,
    // so one row is usable and the other is not. The expected dates fit UTC: 1830297600 is exactly
    // midnight on 01.01.2028, and 1700000000 is 22:13 on 14.11.2023, which a zone three hours
    // ahead would show as the 15th.
    ask.now = 1800000000;
    ask.certificates = {
        {"pkcs11:id=%01", "CN=Алиса Тестова,O=Company", "CN=Company CA,O=Company", "Карта", 1830297600},
        {"file:/home/a/old.p12", "O=Company", "O=Old CA", "", 1700000000},
    };
    const shell::CertificateForm form = certificate_form_for(ask);
    EXPECT_EQ(form.title, "Сертификат для входа");
    EXPECT_EQ(form.message, "Сервер mail.company.ru просит сертификат для входа.");
    ASSERT_EQ(form.rows.size(), 2U);
    EXPECT_EQ(form.rows[0].name, "Алиса Тестова");
    EXPECT_EQ(form.rows[0].details, "Выдан: Company CA — действует до 01.01.2028 — карта «Карта»");
    EXPECT_TRUE(form.rows[0].usable);
    // No common name: the whole name says whose it is.
    EXPECT_EQ(form.rows[1].name, "O=Company");
    EXPECT_EQ(form.rows[1].details, "Выдан: O=Old CA — срок действия истёк 14.11.2023");
    EXPECT_FALSE(form.rows[1].usable);
    EXPECT_EQ(form.choose_file, "Выбрать файл…");
    EXPECT_EQ(form.cancel, "Отмена");
    EXPECT_EQ(form.choose, "Выбрать");
}

TEST(CertificateWording, ThePinDialogSaysWhatTheCardSays) {
    struct Case {
        const char* what;
        // The flags after the label build on each other: the first alone gives the wrong-PIN
        // error, the third adds the hint about few tries, and the second outranks the third when
        // both are set, giving the exact count of 1.
        shell::PinChallenge challenge;
        std::string message, error, tries;
        bool locked;
    } cases[] = {
        {"first", {"", "Карта Алисы"}, "Введите PIN-код карты «Карта Алисы»", "", "", false},
        {"wrong", {"", "К", true}, "Введите PIN-код карты «К»", "Неверный PIN-код.", "", false},
        {"few left", {"", "К", true, false, true}, "Введите PIN-код карты «К»", "Неверный PIN-код.",
         "Осталось мало попыток", false},
        {"last", {"", "К", true, true, true}, "Введите PIN-код карты «К»", "Неверный PIN-код.", "Осталось попыток: 1",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const shell::PinForm form = pin_form_for(c.challenge);
        EXPECT_EQ(form.message, c.message);
        EXPECT_EQ(form.error, c.error);
        EXPECT_EQ(form.tries, c.tries);
        EXPECT_EQ(form.locked, c.locked);
    }
    // Being locked replaces the prompt itself, not just the error line, so the label no longer
    // appears in the message.
    shell::PinChallenge locked{"", "К"};
    locked.locked = true;
    const shell::PinForm form = pin_form_for(locked);
    EXPECT_TRUE(form.locked);
    EXPECT_EQ(form.message, "Карта заблокирована");
}

TEST(CertificateWording, TheCompanyFileNamesTheCertificateByIssuerOrUri) {
    struct Case {
        const char* text;
        std::string issuer, pkcs11;
    } cases[] = {
        {R"({"server_url": "https://m", "client_certificate_issuer": "CN=Company CA"})", "CN=Company CA", ""},
        {R"({"client_certificate_pkcs11": "pkcs11:token=Company%20Card"})", "", "pkcs11:token=Company%20Card"},
        {R"({"client_certificate_pkcs11": "token=Company"})", "", ""},  // no URI
        {R"({"client_certificate_pkcs11": "pkcs11:"})", "", ""},        // would fit every certificate
        {R"({"client_certificate_issuer": ["CN=Company CA"]})", "", ""},
        {R"({"client_certificate_issuer": "CN=A", "client_certificate_issuer": "CN=B"})", "", ""},
        {R"(not json)", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A wrong type, a repeated key or unparsable text leaves both strings empty instead of
        // reporting an error.
        const shell::CertificatePreselection rule = parse_certificate_preselection(c.text);
        EXPECT_EQ(rule.issuer, c.issuer);
        EXPECT_EQ(rule.pkcs11, c.pkcs11);
    }
}

}  // namespace
}  // namespace velmora
