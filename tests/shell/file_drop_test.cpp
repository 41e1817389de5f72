// Files dragged from other programs onto a window's page: which of a drag's
// URIs are files the page may get, and which pages get them.
#include "shell/file_drop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "fake_engine.h"
#include "shell/app.h"
#include "temp_dir.h"

namespace {

using shell::testing::fake;

// The stream is a temporary, so it is closed at the end of the statement and the bytes are there
// for the next line to read. An existing file is truncated, which is how "second" replaces "first"
// below.
void write(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string uri(const std::filesystem::path& path) { return "file://" + path.string(); }

TEST(FileDrop, LocalPathOfUriTakesLocalFileUrisOnlyAndDecodesThem) {
    struct Case {
        const char* uri;
        std::optional<std::string> path;
    };
    // The scheme and localhost match in any case and by name, escapes become bytes (%25 is a lone
    // percent sign), and dots are resolved, so /home/u/../../etc/x is /etc/x. A cut or non-hex
    // escape, a NUL, a query or a fragment refuses the whole URI.
    const Case cases[] = {
        {"file:///home/u/a.txt", "/home/u/a.txt"},
        {"FILE://localhost/home/u/a.txt", "/home/u/a.txt"},
        {"file:///home/u/%D0%9F%D0%B8%D1%81%D1%8C%D0%BC%D0%BE%20100%25.txt", "/home/u/Письмо 100%.txt"},
        {"file:///home/u/../../etc/x", "/etc/x"},
        {"file://server/share/a.txt", std::nullopt},  // another machine's
        {"file:///a%2", std::nullopt},
        {"file:///a%zz", std::nullopt},
        {"file:///a%00b", std::nullopt},
        {"file:///a?b", std::nullopt},
        {"file:///a#b", std::nullopt},
        {"https://mail.company.ru/a.txt", std::nullopt},
        {"file:", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = shell::local_path_of_uri(c.uri);
        // Compared as strings, with nullopt on both sides meaning a refusal.
        EXPECT_EQ(got ? std::optional<std::string>(got->string()) : std::nullopt, c.path) << c.uri;
    }
}

TEST(FileDrop, OnlyTheDroppedFilesEachOnceNeverAFoldersContents) {
    velmora::testing::TempDir dir;
    const auto a = dir.path() / "a b.txt", b = dir.path() / "b.bin", big = dir.path() / "big";
    write(a, "a");
    write(b, "bb");
    // One byte over the limit of 10 that the calls below pass.
    write(big, std::string(11, 'x'));
    const auto folder = dir.path() / "folder";
    std::filesystem::create_directory(folder);
    write(folder / "inside.txt", "not dropped");
    std::filesystem::create_symlink(b, dir.path() / "link to b");
    std::filesystem::create_symlink(folder, dir.path() / "link to folder");
    ::mkfifo((dir.path() / "fifo").c_str(), 0600);

    // Line ends are mixed and the last entry has spaces around it. The first file is named twice,
    // once escaped and once with a raw space; both decode to one path, which stays at its first
    // place.
    const std::string list = "# a comment\r\n" + uri(folder) + "\r\n" + uri(dir.path() / "a%20b.txt") + "\r\n" +
                             uri(dir.path() / "link to folder") + "\r\n" + uri(dir.path() / "fifo") + "\r\n" +
                             "https://mail.company.ru/x\r\n" + uri(big) + "\r\n" + uri(dir.path() / "gone") + "\r\n" +
                             uri(dir.path() / "link%20to%20b") + "\n" + uri(a) + "\n" + "  " + uri(b) + "  ";
    // The order is the list's. A link to a file keeps its own path and does not stand for its
    // target: b is named again by itself and is still taken, so repeats are told by path.
    EXPECT_EQ(shell::droppable_files(list, 10),
              (std::vector<std::filesystem::path>{a, dir.path() / "link to b", b}));
    EXPECT_TRUE(shell::droppable_files(uri(folder), 10).empty());
    EXPECT_TRUE(shell::droppable_files("", 10).empty());
}

TEST(FileDrop, Base64IsRfc4648s) {
    const std::pair<const char*, const char*> vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                           {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    for (const auto& [in, out] : vectors) EXPECT_EQ(shell::base64(in), out) << in;
    // Three bytes with the high bit set or zero: the six-bit groups are 63, 63, 56 and 0, hence
    // "//4A". The length is given because the literal holds a NUL.
    EXPECT_EQ(shell::base64(std::string("\xff\xfe\x00", 3)), "//4A");
}

class WindowFileDrop : public ::testing::Test {
protected:
    // The hook compares the whole origin, so neither another scheme nor a longer host name that
    // begins alike passes. ready() comes before the tests ask for the window "main".
    WindowFileDrop() {
        shell::WindowConfig w;
        w.label = "main";
        w.create_at_start = true;
        w.url = "index.html";
        manifest_.identifier = "ru.example.app";
        windows_ = {w};
        manifest_.windows = windows_;
        shell::Hooks hooks;
        hooks.file_drop_origin = [](shell::App&, std::string_view origin) { return origin == "https://mail.company.ru"; };
        app_ = shell::testing::fake_app(manifest_, record_, std::move(hooks));
        app_->ready();
        write(file_, "first");
    }
    shell::testing::FakeWindow& window() { return *fake(app_->get_window("main")); }
    std::string list() const { return uri(file_) + "\r\n"; }

    std::vector<shell::WindowConfig> windows_;
    shell::Manifest manifest_;
    std::shared_ptr<shell::testing::FakeEngine::Record> record_ = std::make_shared<shell::testing::FakeEngine::Record>();
    // Declared after the record, the manifest and its windows, so the app is destroyed before
    // them.
    std::unique_ptr<shell::App> app_;
    velmora::testing::TempDir dir_;
    // Built from dir_, so it has to stay declared after it.
    std::filesystem::path file_ = dir_.path() / "note.txt";
};

TEST_F(WindowFileDrop, OnlyTopDocumentsOfTheChosenOriginTakeTheDrag) {
    const std::pair<const char*, bool> pages[] = {
        {"app://localhost/index.html", false},
        {"https://mail.company.ru/?_task=mail&_action=compose", true},
        {"https://mail.company.ru.evil.example/", false},
        {"http://mail.company.ru/", false},
        {"about:blank", false},
    };
    // Each page is committed in the same window, so the answer must follow the current document
    // and not an earlier one.
    for (const auto& [page, taken] : pages) {
        window().committed(page);
        EXPECT_EQ(window().file_drag_entered(list()), taken) << page;
    }
    window().committed("https://mail.company.ru/");
    EXPECT_FALSE(window().file_drag_entered(uri(dir_.path())));  // a folder alone: the engine's
}

TEST_F(WindowFileDrop, TheDropCarriesTheBytesAsTheUserLetsGoToThatDocumentOnly) {
    window().committed("https://mail.company.ru/");
    ASSERT_TRUE(window().file_drag_entered(list()));
    std::optional<bool> accepted;
    // While the drag moves, the page is told the names alone, without data. The callback waits for
    // the page's answer, which page_answer supplies.
    window().file_drag_moved(10, 20, [&](bool a) { accepted = a; });
    // A copy, as later calls are added to the same list. The coordinates arrive as strings.
    const shell::PageCall move = window().page_calls.back();
    EXPECT_EQ(move.arguments.at("step"), "move");
    EXPECT_EQ(move.arguments.at("x"), "10");
    EXPECT_EQ(nlohmann::json::parse(move.arguments.at("files")), nlohmann::json::parse(R"([{"name":"note.txt"}])"));
    window().page_answer(true);
    EXPECT_EQ(accepted, true);

    // Changed after the drag entered: the drop must carry c2Vjb25k, which is "second", so the
    // bytes are read at the drop and not when the drag began.
    write(file_, "second");
    std::optional<bool> done;
    window().files_dropped(10, 20, [&](bool d) { done = d; });
    EXPECT_EQ(nlohmann::json::parse(window().page_calls.back().arguments.at("files")),
              nlohmann::json::parse(R"([{"name":"note.txt","data":"c2Vjb25k"}])"));
    window().page_answer(true);
    EXPECT_EQ(done, true);

    // A drag over a document that has gone since: the next one gets nothing.
    ASSERT_TRUE(window().file_drag_entered(list()));
    // The same origin, yet another document: the drag belonged to the one before it. The drop is
    // answered false at once, with no call to the page.
    window().committed("https://mail.company.ru/other");
    const std::size_t calls = window().page_calls.size();
    // Cleared because it still holds true from the first drop.
    done.reset();
    window().files_dropped(10, 20, [&](bool d) { done = d; });
    EXPECT_EQ(done, false);
    EXPECT_EQ(window().page_calls.size(), calls);
}

}  // namespace
