// The server's offer to open mailto: links: asked in the app's words, kept
// and made the desktop's default only on "Открывать".
#include "app/mail_link_offer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/mail_handler.h"
#include "fake_engine.h"
#include "temp_dir.h"

namespace velmora {
namespace {

constexpr const char* kTemplate = "https://mail.company.ru/?_task=mail&_action=compose&_to=%s";

// An app on the fake engine with a data folder and a record of its own, so two instances in one
// test do not affect each other.
struct OfferingApp {
    OfferingApp() {
        config.label = "main";
        manifest.identifier = "ru.example.velmora";
        // The window list is given by pointer and count and points at the config member, so config
        // has to be filled in and stay in place.
        manifest.windows = {&config, 1};
        shell::BaseDirs dirs;
        dirs.data = temp.path();
        // The record is shared with the engine: a test reads from it what the app asked of the
        // desktop, and sets in it how the desktop answers.
        app = shell::testing::fake_app(manifest, record, {}, {}, std::move(dirs));
        app->ready();
    }
    shell::testing::FakeWindow& window() { return *shell::testing::fake(app->get_window("main")); }
    // The folder under the data directory is named after the manifest's identifier, so the two
    // strings have to change together.
    std::filesystem::path kept() const { return temp.path() / "ru.example.velmora" / "mail-handler.json"; }
    // Calls the handler directly with an accepted registration, so no page has to make one.
    void offer() {
        on_mail_link_offer(*app, window(),
                           {shell::HandlerRegistration::Outcome::Accepted, "mailto", kTemplate});
    }

    // Members are destroyed in reverse order: app goes first, while the record, manifest, config
    // and folder it was built from still exist.
    velmora::testing::TempDir temp;
    shell::WindowConfig config;
    shell::Manifest manifest;
    std::shared_ptr<shell::testing::FakeEngine::Record> record = std::make_shared<shell::testing::FakeEngine::Record>();
    std::unique_ptr<shell::App> app;
};

TEST(MailLinkOffer, NotNowKeepsNothingOpenKeepsTheTemplateAndMakesTheAppTheMailProgram) {
    OfferingApp offering;
    offering.offer();
    const shell::Notice* notice = offering.window().notice_saying("mailto");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text, "Открывать ссылки mailto: в velmora?");
    ASSERT_EQ(notice->actions.size(), 2u);
    EXPECT_EQ(notice->actions[0].label, "Открывать");
    EXPECT_EQ(notice->actions[1].label, "Не сейчас");

    ASSERT_TRUE(offering.window().press("mailto", "Не сейчас"));
    EXPECT_EQ(offering.window().notice_saying("mailto"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(offering.kept()));
    EXPECT_TRUE(offering.record->default_for.empty());

    // A refusal is not remembered: the same offer puts the question up again, and this time it is
    // accepted.
    offering.offer();
    ASSERT_TRUE(offering.window().press("mailto", "Открывать"));
    std::ifstream file(offering.kept());
    EXPECT_EQ(nlohmann::json::parse(file), nlohmann::json({{"mailto", kTemplate}}));
    // Comparing the whole list also shows that the desktop was asked just once, and for no other
    // scheme.
    EXPECT_EQ(offering.record->default_for, std::vector<std::string>{"mailto"});
    EXPECT_EQ(offering.window().notice_saying("mailto"), nullptr);
}

TEST(MailLinkOffer, WhatCouldNotBeDoneIsSaid) {
    // The desktop refuses: the template is kept all the same.
    OfferingApp refused;
    // Has to be set before the button is pressed; the same text is then looked for in the error
    // notice.
    refused.record->default_refused = "no entry";
    refused.offer();
    ASSERT_TRUE(refused.window().press("mailto", "Открывать"));
    EXPECT_TRUE(std::filesystem::exists(refused.kept()));
    const shell::Notice* said = refused.window().notice_saying("no entry");
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(said->kind, shell::Notice::Kind::Error);

    // Nowhere to keep it: the desktop is not told either.
    OfferingApp unwritable;
    // With a regular file under this name the app's folder cannot be created, so saving fails
    // whatever rights the test runs with.
    std::ofstream(unwritable.temp.path() / "ru.example.velmora") << "a file where the folder goes";
    unwritable.offer();
    ASSERT_TRUE(unwritable.window().press("mailto", "Открывать"));
    // Saving therefore comes before the request to the desktop, and its failure ends the work
    // there. Otherwise the app would be the default for mailto: with no template kept.
    EXPECT_TRUE(unwritable.record->default_for.empty());
    ASSERT_NE(unwritable.window().notice_saying("Не удалось запомнить адрес для ссылок mailto:"), nullptr);
}

}  // namespace
}  // namespace velmora
