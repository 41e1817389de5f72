// Where downloads are saved: never over an existing file, never outside the directory.
#include "shell/downloads.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class Downloads : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/shell-downloads-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir_); }
    void touch(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
    std::string read(const std::string& name) {
        std::ifstream in(dir_ / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
};

TEST_F(Downloads, TakenNamesGetANumberAndExistingFilesStayUntouched) {
    touch("report.pdf", "mine");
    touch("report (1).pdf", "mine too");
    auto first = shell::claim_download_path(dir_, "report.pdf");
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(first->filename(), "report (2).pdf");
    auto second = shell::claim_download_path(dir_, "report.pdf");  // the claim holds the name
    EXPECT_EQ(second->filename(), "report (3).pdf");
    EXPECT_EQ(read("report.pdf"), "mine");
    EXPECT_EQ(read("report (1).pdf"), "mine too");
    EXPECT_EQ(shell::claim_download_path(dir_, "notes")->filename(), "notes");
    EXPECT_EQ(shell::claim_download_path(dir_, "notes")->filename(), "notes (1)");
    auto nested = shell::claim_download_path(dir_ / "new" / "dir", "a.txt");
    EXPECT_EQ(nested.value(), dir_ / "new" / "dir" / "a.txt");

    // A claim whose download failed before any data goes away; data stays.
    shell::remove_if_empty(*nested);
    EXPECT_FALSE(fs::exists(*nested));
    shell::remove_if_empty(dir_ / "report.pdf");
    EXPECT_EQ(read("report.pdf"), "mine");
}

// ext4 and most others hold names of at most 255 bytes; a name of 134
// Cyrillic letters is 268.
TEST_F(Downloads, NamesTooLongForTheFileSystemAreShortened) {
    const long limit = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 0);
    std::string cyrillic;
    for (int i = 0; i < 134; ++i) cyrillic += "ж";
    struct Case {
        const char* name;
        std::string suggested;
        std::string extension;
    };
    const Case cases[] = {
        {"Cyrillic name", cyrillic + ".pdf", ".pdf"},
        {"no extension", std::string(300, 'a'), ""},
        // Too long to be an extension: the tail is cut as part of the name.
        {"huge extension", "a." + std::string(300, 'x'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = shell::claim_download_path(dir_, c.suggested);
        auto second = shell::claim_download_path(dir_, c.suggested);
        ASSERT_TRUE(first.ok()) << first.error();
        ASSERT_TRUE(second.ok()) << second.error();
        for (const fs::path& claimed : {*first, *second}) {
            const std::string name = claimed.filename();
            EXPECT_TRUE(fs::is_regular_file(claimed));
            EXPECT_LE(name.size(), static_cast<size_t>(limit));
            EXPECT_TRUE(g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr));
            EXPECT_TRUE(name.ends_with(c.extension));
        }
        const std::string first_name = first->filename();
        const std::string stem = first_name.substr(0, first_name.size() - c.extension.size());
        EXPECT_TRUE(c.suggested.starts_with(stem)) << "cut at the end of the name";
        EXPECT_EQ(second->filename(), stem + " (1)" + c.extension);

        // Room kept for a longer temporary name ("….wkdownload") beside the file.
        auto roomy = shell::claim_download_path(dir_, c.suggested, 11);
        ASSERT_TRUE(roomy.ok()) << roomy.error();
        EXPECT_LE(roomy->filename().string().size() + 11, static_cast<size_t>(limit));
        EXPECT_TRUE(roomy->filename().string().ends_with(c.extension));
    }
}

// An engine may call a download finished when the server hung up early.
TEST_F(Downloads, AFileShorterThanAnnouncedIsRemovedAndCountsAsBrokenOff) {
    using Reason = shell::DownloadFailed::Reason;
    touch("whole.pdf", "0123456789");
    touch("cut.pdf", "01234");
    for (auto announced : {std::optional<std::uintmax_t>{}, std::optional<std::uintmax_t>{10}}) {
        auto whole = shell::settle_download(dir_ / "whole.pdf", announced);
        ASSERT_TRUE(std::holds_alternative<shell::DownloadFinished>(whole));
        EXPECT_EQ(std::get<shell::DownloadFinished>(whole).file, dir_ / "whole.pdf");
    }
    auto cut = shell::settle_download(dir_ / "cut.pdf", 10);
    ASSERT_TRUE(std::holds_alternative<shell::DownloadFailed>(cut));
    EXPECT_EQ(std::get<shell::DownloadFailed>(cut).name, "cut.pdf");
    EXPECT_EQ(std::get<shell::DownloadFailed>(cut).reason, Reason::Network);
    EXPECT_FALSE(fs::exists(dir_ / "cut.pdf"));
    // Gone before it could be opened: nothing to offer the user.
    auto gone = shell::settle_download(dir_ / "cut.pdf", std::nullopt);
    EXPECT_EQ(std::get<shell::DownloadFailed>(gone).reason, Reason::Destination);
}

TEST(DownloadNames, ServerSuggestionsCannotLeaveTheDirectory) {
    EXPECT_EQ(shell::safe_download_name("../../etc/passwd"), "passwd");
    EXPECT_EQ(shell::safe_download_name("a\\b\\c.txt"), "c.txt");
    EXPECT_EQ(shell::safe_download_name(".."), "download");
    EXPECT_EQ(shell::safe_download_name(""), "download");
    EXPECT_EQ(shell::safe_download_name("dir/"), "download");
    EXPECT_EQ(shell::safe_download_name("отчёт.pdf"), "отчёт.pdf");
}

}  // namespace
