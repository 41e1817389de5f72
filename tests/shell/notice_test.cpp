// What a window tells its user beside the page: where a notice goes, how
// many stay in view, and what the user's clicks on it do.
#include <gtest/gtest.h>

#include "fake_engine.h"

namespace {

using shell::Notice;
using shell::testing::FakeEngine;
using shell::testing::FakeWindow;
using shell::testing::fake;

class Notices : public ::testing::Test {
protected:
    Notices() {
        for (const char* label : {"main", "second"}) {
            shell::WindowConfig w;
            w.label = label;
            windows_.push_back(w);
        }
        manifest_.identifier = "ru.example.app";
        manifest_.windows = windows_;
    }

    // The hook words every reason as one line naming it.
    void start() {
        shell::Hooks hooks;
        hooks.notice = [](shell::App&, const shell::NoticeReason& reason) -> std::optional<Notice> {
            if (auto* saved = std::get_if<shell::DownloadFinished>(&reason))
                return Notice{Notice::Kind::Info, "saved " + saved->file.filename().string(),
                              {{"open", [file = saved->file](shell::Window& w) { w.open_file(file); }},
                               {"folder", [file = saved->file](shell::Window& w) { w.show_in_folder(file); }}}};
            if (auto* failed = std::get_if<shell::OpenFailed>(&reason))
                return Notice{Notice::Kind::Error, "no program for " + failed->target, {}};
            return std::nullopt;  // told nothing
        };
        app_ = shell::testing::fake_app(manifest_, record_, std::move(hooks));
        app_->ready();
    }

    FakeWindow& window(const char* label) { return *fake(app_->get_window(label)); }

    static std::vector<std::string> texts(const FakeWindow& w) {
        std::vector<std::string> out;
        for (const auto& [id, notice] : w.notices) out.push_back(notice.text);
        return out;
    }

    std::vector<shell::WindowConfig> windows_;
    shell::Manifest manifest_;
    std::shared_ptr<FakeEngine::Record> record_ = std::make_shared<FakeEngine::Record>();
    std::unique_ptr<shell::App> app_;
};

TEST_F(Notices, GoToTheWindowTheyConcernOrElseTheFirstAndOnlyWhatTheHookWords) {
    start();
    app_->tell(&window("second"), shell::DownloadFinished{"/home/u/Downloads/a.pdf"});
    app_->tell(nullptr, shell::DownloadFinished{"/home/u/Downloads/b.pdf"});
    app_->tell(&window("second"), shell::DownloadFailed{"c.pdf", shell::DownloadFailed::Reason::Network});
    EXPECT_EQ(texts(window("second")), std::vector<std::string>{"saved a.pdf"});
    EXPECT_EQ(texts(window("main")), std::vector<std::string>{"saved b.pdf"});

    // The window it came from has closed meanwhile: the first one open tells it.
    app_->window_closed(window("main"));
    app_->tell(nullptr, shell::DownloadFinished{"/home/u/Downloads/d.pdf"});
    EXPECT_EQ(texts(window("second")), (std::vector<std::string>{"saved a.pdf", "saved d.pdf"}));
}

TEST_F(Notices, AFewStayInViewTheOldestGivesWayAndTheSameTextIsShownOnce) {
    start();
    FakeWindow& w = window("main");
    for (const char* name : {"1", "2", "3", "4"}) app_->tell(&w, shell::DownloadFinished{name});
    EXPECT_EQ(texts(w), (std::vector<std::string>{"saved 2", "saved 3", "saved 4"}));

    // The same link clicked again to no avail: one notice, now the newest.
    w.open_failed("mailto:a@b.example");
    w.open_failed("mailto:a@b.example");
    w.open_failed("mailto:a@b.example");
    EXPECT_EQ(texts(w), (std::vector<std::string>{"saved 3", "saved 4", "no program for mailto:a@b.example"}));

    // Closed by the user: gone for good, and a late click on it does nothing.
    const shell::NoticeId first = w.notices.front().first;
    w.notice_closed(first);
    w.notice_action(first, 0);
    EXPECT_EQ(texts(w), (std::vector<std::string>{"saved 4", "no program for mailto:a@b.example"}));
    EXPECT_TRUE(w.opened.empty());
}

TEST_F(Notices, ActionsRunInTheWindowAndAFileNoProgramOpensIsTold) {
    start();
    FakeWindow& w = window("main");
    app_->tell(&w, shell::DownloadFinished{"/home/u/Downloads/отчёт 1.pdf"});
    const shell::NoticeId id = w.notices.back().first;
    w.notice_action(id, 1);
    EXPECT_EQ(w.shown_in_folder, std::vector<std::filesystem::path>{"/home/u/Downloads/отчёт 1.pdf"});
    w.notice_action(id, 0);
    const std::string uri = "file:///home/u/Downloads/%D0%BE%D1%82%D1%87%D1%91%D1%82%201.pdf";
    EXPECT_EQ(w.opened, std::vector<std::string>{uri});
    w.notice_action(id, 2);  // no such button
    EXPECT_EQ(w.opened.size(), 1u);

    // Opening a file is the user's own click on our button: not held to the
    // page's one-open-per-input rule, so a second open goes too.
    w.notice_action(id, 0);
    EXPECT_EQ(w.opened.size(), 2u);

    // The backend found no program for it: the user is told, beside the first notice.
    w.open_failed(uri);
    EXPECT_EQ(texts(w), (std::vector<std::string>{"saved отчёт 1.pdf", "no program for " + uri}));
    EXPECT_EQ(w.notices.back().second.kind, Notice::Kind::Error);
}

}  // namespace

TEST(NoticeGivingWay, TheOldestThatDoesNotLastAndNoneWhileThereIsRoomOrAllLast) {
    struct Case {
        std::vector<bool> lasting;  // oldest first
        std::optional<std::size_t> gives_way;
    } cases[] = {
        {{false, false}, std::nullopt},  // room for one more
        {{false, false, false}, 0},
        {{true, false, false}, 1},
        {{true, true, false}, 2},
        {{true, true, true}, std::nullopt},
        {{true, false, true, false}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(shell::notice_giving_way(c.lasting, 3), c.gives_way);
}

TEST(FileUri, KeepsWhatAPathMayHoldAsItIsAndPercentEncodesTheRest) {
    EXPECT_EQ(shell::file_uri("/"), "file:///");
    EXPECT_EQ(shell::file_uri("/home/u/a b/%/ö"), "file:///home/u/a%20b/%25/%C3%B6");
    EXPECT_EQ(shell::file_uri("/a/../b//c"), "file:///a/../b//c");
    EXPECT_EQ(shell::file_uri("/!$&'()*+,-.:=@_~"), "file:///!$&'()*+,-.:=@_~");
    EXPECT_EQ(shell::file_uri("/\"#;<>?[\\]^`{|}\x01\x7f"),
              "file:///%22%23%3B%3C%3E%3F%5B%5C%5D%5E%60%7B%7C%7D%01%7F");
    EXPECT_EQ(shell::file_uri(std::string("/x/\xff\xfe")), "file:///x/%FF%FE");
    // A relative path has no file: URI.
    EXPECT_EQ(shell::file_uri("relative/file"), "");
    EXPECT_EQ(shell::file_uri(""), "");
}
