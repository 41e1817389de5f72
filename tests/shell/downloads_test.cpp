// Where downloads are saved: never over an existing file, never outside the directory.
#include "shell/downloads.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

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

    // The engine writes to "<name>.wkdownload" first, over whatever is there:
    // a name whose partial twin is taken is taken.
    touch("memo.txt.wkdownload", "mine, named like a partial file");
    EXPECT_EQ(shell::claim_download_path(dir_, "memo.txt", ".wkdownload")->filename(), "memo (1).txt");
    EXPECT_FALSE(fs::exists(dir_ / "memo.txt"));
    EXPECT_EQ(read("memo.txt.wkdownload"), "mine, named like a partial file");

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
        auto roomy = shell::claim_download_path(dir_, c.suggested, ".wkdownload");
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

TEST(DownloadProgress, CombinedOverTheDownloadsThatAnnouncedTheirSize) {
    using P = shell::DownloadProgress;
    struct Case {
        std::vector<P> downloads;
        std::optional<double> combined;
    } cases[] = {
        {{}, std::nullopt},
        {{P{500, std::nullopt}}, std::nullopt},
        {{P{5, 20}}, 0.25},
        // Bytes count, not downloads: a small file done barely moves a big one.
        {{P{10, 10}, P{0, 90}}, 0.1},
        {{P{10, 10}, P{0, 90}, P{7'000, std::nullopt}}, 0.1},
        // An engine that reports more than announced never passes the end.
        {{P{30, 20}}, 1.0},
    };
    for (const Case& c : cases) EXPECT_EQ(shell::combined_progress(c.downloads), c.combined);
}

TEST(DownloadBudget, OnePerInputMoreWithAYesAndANoHoldsUntilTheNextInput) {
    using V = shell::DownloadBudget::Verdict;
    shell::DownloadBudget budget;
    EXPECT_EQ(budget.take(), V::Go);  // a page's first, with no input at all
    EXPECT_EQ(budget.take(), V::Ask);
    EXPECT_EQ(budget.take(), V::Ask);
    budget.answer(false);
    EXPECT_EQ(budget.take(), V::Refuse);
    budget.user_input();
    EXPECT_EQ(budget.take(), V::Go);
    EXPECT_EQ(budget.take(), V::Ask);
    budget.answer(true);
    EXPECT_EQ(budget.take(), V::Go);
    EXPECT_EQ(budget.take(), V::Go);
    budget.user_input();
    EXPECT_EQ(budget.take(), V::Go);
    EXPECT_EQ(budget.take(), V::Ask);
}

// Another empty file under the name, made beside it first so that it
// cannot reuse the claimed file's inode.
void replace_with_empty(const fs::path& file) {
    std::ofstream(file.string() + ".new").flush();
    fs::rename(file.string() + ".new", file);
}

// What a crash leaves: the claimed empty file and the engine's partial file.
TEST_F(Downloads, LeftoversAreRemovedOnlyWhenBothAreOursAndNeitherIsOpen) {
    shell::DownloadJournal journal(dir_ / "data" / "journal");
    struct Case {
        std::string name;
        std::function<void(const fs::path& file)> after_claim;  // what happens to the claimed file
        bool partial;  // the engine wrote a partial file beside it, seen by the app
        bool open;
        bool removed;
    } cases[] = {
        {"crashed.zip", [](const fs::path&) {}, true, false, true},
        // Still written by a running app.
        {"open.zip", [](const fs::path&) {}, true, true, false},
        // Finished: the data now stands under the name.
        {"done.zip", [](const fs::path& f) { std::ofstream(f) << "data"; }, true, false, false},
        // The engine claimed the name anew with an empty file of its own.
        {"engine.zip", replace_with_empty, true, false, true},
        // Not the file claimed, and nothing beside it: the user's own.
        {"replaced.zip", replace_with_empty, false, false, false},
    };
    for (const Case& c : cases) {
        auto claimed = shell::claim_download_path(dir_, c.name);
        ASSERT_TRUE(claimed.ok());
        journal.add(*claimed, claimed->string() + ".part");
        if (!c.partial) continue;
        touch(c.name + ".part", "partial");
        journal.partial_seen(*claimed, *shell::identity_of(dir_ / (c.name + ".part")));
    }
    for (const Case& c : cases) c.after_claim(dir_ / c.name);
    touch("mine.zip.part", "the user's");

    // Files under a partial name that the app never saw being written: one
    // there before any data came, one put in place of the one seen. Both are
    // someone else's; the empty claimed files beside them are still ours.
    for (const std::string name : {"unseen.zip", "swapped.zip"}) {
        auto claimed = shell::claim_download_path(dir_, name);
        ASSERT_TRUE(claimed.ok());
        journal.add(*claimed, claimed->string() + ".part");
    }
    touch("unseen.zip.part", "the user's");
    touch("swapped.zip.part", "seen");
    journal.partial_seen(dir_ / "swapped.zip", *shell::identity_of(dir_ / "swapped.zip.part"));
    touch("swapped.zip.part.new", "the user's");
    fs::rename(dir_ / "swapped.zip.part.new", dir_ / "swapped.zip.part");

    auto is_open = [&](const fs::path& f) {
        for (const Case& c : cases)
            if (c.open && f.filename().string().starts_with(c.name)) return true;
        return false;
    };
    journal.clean_leftovers(is_open);
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(dir_ / c.name), !c.removed) << c.name;
        if (c.partial) EXPECT_EQ(fs::exists(dir_ / (c.name + ".part")), !c.removed) << c.name;
    }
    EXPECT_EQ(read("mine.zip.part"), "the user's");
    for (const std::string name : {"unseen.zip", "swapped.zip"}) {
        EXPECT_FALSE(fs::exists(dir_ / name)) << name;
        EXPECT_EQ(read(name + ".part"), "the user's") << name;
    }

    // Only the open one is still known; once it is closed, it goes too.
    journal.clean_leftovers([](const fs::path&) { return false; });
    EXPECT_FALSE(fs::exists(dir_ / "open.zip"));
    EXPECT_FALSE(fs::exists(dir_ / "open.zip.part"));
    EXPECT_TRUE(fs::exists(dir_ / "done.zip.part"));  // forgotten: never ours to remove later
    EXPECT_FALSE(fs::exists(dir_ / "data" / "journal"));
}

