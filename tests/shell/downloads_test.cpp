// Where downloads are saved: never over an existing file, never outside the directory.
#include "shell/downloads.h"

#include <gtest/gtest.h>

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

TEST(DownloadNames, ServerSuggestionsCannotLeaveTheDirectory) {
    EXPECT_EQ(shell::safe_download_name("../../etc/passwd"), "passwd");
    EXPECT_EQ(shell::safe_download_name("a\\b\\c.txt"), "c.txt");
    EXPECT_EQ(shell::safe_download_name(".."), "download");
    EXPECT_EQ(shell::safe_download_name(""), "download");
    EXPECT_EQ(shell::safe_download_name("dir/"), "download");
    EXPECT_EQ(shell::safe_download_name("отчёт.pdf"), "отчёт.pdf");
}

}  // namespace
