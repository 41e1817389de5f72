// The server's address for new messages: kept by the user, shipped by the company.
#include "app/mail_handler.h"

#include <gtest/gtest.h>

#include <fstream>

#include "temp_dir.h"

namespace {

using velmora::parse_mail_handler;

// Relative templates are resolved against this origin, and absolute ones have to belong to it.
constexpr const char* kOrigin = "https://mail.company.ru";

TEST(MailHandler, OnlyATemplateAPageOfTheSavedServerCouldHaveRegisteredCounts) {
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {R"({"mailto": "https://mail.company.ru/?_to=%s"})", "https://mail.company.ru/?_to=%s"},
        {R"({"mailto": "/compose?to=%s"})", "https://mail.company.ru/compose?to=%s"},
        {R"({"mailto": "https://other.company.ru/?_to=%s"})", std::nullopt},
        {R"({"mailto": "https://mail.company.ru/?_to="})", std::nullopt},
        {R"({"mailto": "javascript:alert(1)//%s"})", std::nullopt},
        {R"({"mailto": 5})", std::nullopt},
        {R"({"tel": "https://mail.company.ru/?_to=%s"})", std::nullopt},
        {R"(["mailto"])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_mail_handler(c.text, kOrigin), c.expected);
    }
}

TEST(MailHandler, TheUsersOwnWinsOverTheCompanysAndSurvivesARoundTrip) {
    velmora::testing::TempDir temp;
    // Unlike the company folder, this one is not created here, so the first read finds no file of
    // the user's and the later save has to make the folder itself.
    const auto data = temp.path() / "data";
    const auto company = temp.path() / "company";
    std::filesystem::create_directories(company);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything reads it.
    std::ofstream(company / "mail-handler.json") << R"({"mailto": "https://mail.company.ru/company?to=%s"})";
    const velmora::DataDirLookup data_dir = [&] { return shell::Result<std::filesystem::path>(data); };
    const velmora::CompanyDirsLookup company_dirs = [&] { return std::vector<std::filesystem::path>{company}; };

    EXPECT_EQ(velmora::read_mail_handler(data_dir, company_dirs, kOrigin), "https://mail.company.ru/company?to=%s");
    // The company's template is for its own server only.
    EXPECT_EQ(velmora::read_mail_handler(data_dir, company_dirs, "https://other.ru"), std::nullopt);

    ASSERT_TRUE(velmora::save_mail_handler(data_dir, "https://mail.company.ru/?_to=%s"));
    // Both files now hold a template valid for this origin, so the result shows which one takes
    // precedence.
    EXPECT_EQ(velmora::read_mail_handler(data_dir, company_dirs, kOrigin), "https://mail.company.ru/?_to=%s");
    // The mask keeps the nine read, write and execute bits; of these only the owner's read and
    // write may be set.
    EXPECT_EQ(std::filesystem::status(data / "mail-handler.json").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
