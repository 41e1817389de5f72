// A download from the backend's first report to its end: where it shows, how
// often its progress is redrawn, what stopping it leaves on disk, how a page
// is held to one download per input of the user, and the question before
// quitting while one runs.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "fake_engine.h"

namespace {

namespace fs = std::filesystem;
using shell::DownloadProgress;
using shell::Notice;
using shell::testing::FakeDownload;
using shell::testing::FakeDownloadControl;
using shell::testing::FakeEngine;
using shell::testing::FakeWindow;
using shell::testing::fake;

class DownloadLifecycle : public ::testing::Test {
protected:
    DownloadLifecycle() {
        char pattern[] = "/tmp/shell-lifecycle-XXXXXX";
        root_ = ::mkdtemp(pattern);
        config_.label = "main";
        manifest_.identifier = "ru.example.app";
        manifest_.windows = {&config_, 1};
    }
    ~DownloadLifecycle() override {
        app_.reset();
        fs::remove_all(root_);
    }

    // The hook words each reason plainly, with the program's buttons.
    void start(bool ready = true) {
        shell::Hooks hooks;
        hooks.notice = [](shell::App&, const shell::NoticeReason& reason) -> std::optional<Notice> {
            if (auto* running = std::get_if<shell::DownloadRunning>(&reason)) {
                return Notice{Notice::Kind::Info,
                              "running " + running->name,
                              {{"cancel", [cancel = running->cancel](shell::Window&) { cancel(); }}},
                              shell::NoticeProgress{std::nullopt, std::to_string(running->progress.received)}};
            }
            if (auto* wanted = std::get_if<shell::DownloadsWanted>(&reason))
                return Notice{Notice::Kind::Info,
                              "more?",
                              {{"allow", [answer = wanted->answer](shell::Window&) { answer(true); }},
                               {"refuse", [answer = wanted->answer](shell::Window&) { answer(false); }}}};
            if (auto* saved = std::get_if<shell::DownloadFinished>(&reason))
                return Notice{Notice::Kind::Info, "saved " + saved->file.filename().string(), {{"open", {}}}};
            if (auto* failed = std::get_if<shell::DownloadFailed>(&reason))
                return Notice{Notice::Kind::Error,
                              "lost " + failed->name + " " + std::to_string(static_cast<int>(failed->reason)), {}};
            return std::nullopt;
        };
        hooks.quit_question = [](shell::App&, const shell::QuitWhileDownloading& running) {
            return std::optional<shell::Question>(
                {"quit? " + running.name + " +" + std::to_string(running.others), "yes", "no"});
        };
        shell::BaseDirs dirs;
        dirs.data = root_ / "data";
        dirs.download = root_ / "Downloads";
        app_ = shell::testing::fake_app(manifest_, record_, std::move(hooks), {}, dirs);
        if (ready) app_->ready();
    }

    FakeWindow& window() { return *fake(app_->get_window("main")); }
    fs::path downloads() const { return root_ / "Downloads"; }
    // The note of the downloads under way, kept in the app's data directory.
    bool journal_exists() const {
        for (const auto& entry : fs::recursive_directory_iterator(root_ / "data"))
            if (entry.path().filename() == "unfinished-downloads") return true;
        return false;
    }

    // A download the page starts (after a click of the user's, unless
    // `by_itself`); the server answers at once.
    std::pair<shell::DownloadId, std::shared_ptr<FakeDownload>> download(
        const std::string& name, bool by_itself = false, std::optional<std::uint64_t> total = 20'000'000) {
        if (!by_itself) window().user_input();
        auto backend = std::make_shared<FakeDownload>();
        backend->address = "https://mail.company.ru/files/" + name;
        const auto id = app_->download_started(&window(), std::make_unique<FakeDownloadControl>(backend));
        app_->download_response(id, name, ".part", total);
        return {id, backend};
    }
    // What the engine writes as data arrives.
    static void write(const fs::path& file, std::size_t bytes) { std::ofstream(file, std::ios::app) << std::string(bytes, 'x'); }

    fs::path root_;
    shell::WindowConfig config_;
    shell::Manifest manifest_;
    std::shared_ptr<FakeEngine::Record> record_ = std::make_shared<FakeEngine::Record>();
    std::unique_ptr<shell::App> app_;
};

TEST_F(DownloadLifecycle, ShowsAtOnceFollowsAFewTimesASecondAndEndsAsTheSavedNoticeInItsPlace) {
    start();
    auto [id, backend] = download("archive.zip");
    ASSERT_TRUE(backend->destination);
    EXPECT_EQ(*backend->destination, downloads() / "archive.zip");
    EXPECT_TRUE(fs::exists(downloads() / "archive.zip"));  // claimed, so no other download takes the name
    const Notice* shown = window().notice_saying("running archive.zip");
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->lasting);
    EXPECT_EQ(app_->badge().wanted().progress, 0.0);

    // Many chunks, one redraw: the timer's.
    const int updates = window().notice_updates;
    for (std::uint64_t received = 1000; received <= 3'500'000; received += 1000) app_->download_progress(id, received);
    EXPECT_EQ(window().notice_updates, updates);
    record_->fire_timers();
    EXPECT_EQ(window().notice_updates, updates + 1);
    EXPECT_EQ(window().notice_saying("running")->progress->text, "3500000");
    EXPECT_DOUBLE_EQ(*app_->badge().wanted().progress, 3.5 / 20);

    // The engine renames its partial file over the claimed one at the end.
    write(downloads() / "archive.zip", 100);
    app_->download_finished(id, 100);
    ASSERT_EQ(window().notices.size(), 1u);
    EXPECT_EQ(window().notices[0].second.text, "saved archive.zip");
    EXPECT_FALSE(window().notices[0].second.lasting);
    EXPECT_EQ(app_->badge().wanted().progress, std::nullopt);
    EXPECT_EQ(app_->downloads().unfinished(), 0u);
}

TEST_F(DownloadLifecycle, RunningDownloadsNeverGiveWayAndANewNoticeWaitsForAPlace) {
    start();
    app_->tell(&window(), shell::DownloadFinished{"/d/old.pdf"});
    std::vector<shell::DownloadId> ids;
    for (const char* name : {"a.zip", "b.zip", "c.zip"}) ids.push_back(download(name).first);
    // The finished notice gave way; the three running ones fill the bar.
    std::vector<std::string> texts;
    for (const auto& [nid, n] : window().notices) texts.push_back(n.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"running a.zip", "running b.zip", "running c.zip"}));

    download("d.zip");
    EXPECT_EQ(window().notices.size(), shell::Window::kMaxNotices);
    EXPECT_EQ(window().notice_saying("d.zip"), nullptr);
    // b ends: its line says so, and d, waiting, pushes the oldest finished out.
    write(downloads() / "b.zip", 10);
    app_->download_finished(ids[1], std::nullopt);
    texts.clear();
    for (const auto& [nid, n] : window().notices) texts.push_back(n.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"running a.zip", "running c.zip", "running d.zip"}));
}

TEST_F(DownloadLifecycle, CancelFailureAndQuittingLeaveNeitherThePartialNorTheEmptyFile) {
    start();
    const fs::path partial_a = downloads() / "a.zip.part", partial_b = downloads() / "b.zip.part";
    auto [a, backend_a] = download("a.zip");
    auto [b, backend_b] = download("b.zip");
    auto [c, backend_c] = download("c.zip");
    write(partial_a, 10);
    app_->download_progress(a, 10);
    write(partial_b, 10);
    app_->download_progress(b, 10);
    EXPECT_TRUE(journal_exists());

    // The user's cancel: stopped, removed, told in the same line.
    ASSERT_TRUE(window().press("running a.zip", "cancel"));
    EXPECT_TRUE(backend_a->cancelled);
    EXPECT_FALSE(fs::exists(partial_a));
    EXPECT_FALSE(fs::exists(downloads() / "a.zip"));
    EXPECT_NE(window().notice_saying("lost a.zip 2"), nullptr);
    // The engine's late report of the cancel tells nothing more.
    app_->download_failed(a, shell::DownloadFailed::Reason::Cancelled, "a.zip");
    EXPECT_EQ(window().notices.size(), 3u);

    // The network breaks off.
    app_->download_failed(b, shell::DownloadFailed::Reason::Network, "b.zip");
    EXPECT_FALSE(fs::exists(partial_b));
    EXPECT_FALSE(fs::exists(downloads() / "b.zip"));
    EXPECT_NE(window().notice_saying("lost b.zip 0"), nullptr);

    // A body cut short, which the engine calls finished.
    write(downloads() / "c.zip", 10);
    app_->download_finished(c, 100);
    EXPECT_FALSE(fs::exists(downloads() / "c.zip"));
    EXPECT_NE(window().notice_saying("lost c.zip 0"), nullptr);

    // The app quits with one still running: it is stopped on the way out.
    auto [d, backend_d] = download("d.zip");
    write(downloads() / "d.zip.part", 10);
    app_->download_progress(d, 10);
    app_->exit(0);
    EXPECT_TRUE(backend_d->cancelled);
    EXPECT_EQ(fs::directory_iterator(downloads()), fs::directory_iterator());
    EXPECT_FALSE(journal_exists());  // nothing left to clean
}

TEST_F(DownloadLifecycle, QuittingAsksFirstAndOnlyAYesGoesOnToThePagesLeaveChecks) {
    start();
    app_->quit(0);  // nothing runs: no question
    EXPECT_TRUE(window().questions.empty());
    EXPECT_EQ(window().leave_asks, 1);
    window().page_lets_go();
    EXPECT_EQ(record_->quit_status, 0);
    record_->quit_status.reset();

    auto [id, backend] = download("archive.zip");
    download("other.zip");
    app_->quit(0);
    ASSERT_EQ(window().questions.size(), 1u);
    EXPECT_EQ(window().questions[0].text, "quit? archive.zip +1");
    EXPECT_EQ(window().leave_asks, 1);  // the page's check waits for the answer
    app_->quit(0);                      // the question holds a second request
    EXPECT_EQ(window().questions.size(), 1u);

    window().answer(false);  // "stay": everything goes on
    EXPECT_FALSE(backend->cancelled);
    EXPECT_FALSE(record_->quit_status);

    app_->quit(0);
    ASSERT_EQ(window().questions.size(), 2u);
    window().answer(true);
    EXPECT_EQ(window().leave_asks, 2);  // then the page's check, with its deadline
    EXPECT_FALSE(backend->cancelled);
    record_->fire_timers();  // the page never answers
    EXPECT_EQ(record_->quit_status, 0);
    EXPECT_TRUE(backend->cancelled);
}

TEST_F(DownloadLifecycle, APageGetsOneDownloadPerInputAndMoreOnlyWithTheUsersYes) {
    start();
    auto [first, backend1] = download("1.bin", true);
    EXPECT_TRUE(backend1->destination);
    auto [second, backend2] = download("2.bin", true);
    auto [third, backend3] = download("3.bin", true);
    // Held, not refused, and one question for both. A held download keeps
    // no connection to the server meanwhile: it is stopped, to be asked for
    // anew on a yes.
    EXPECT_FALSE(backend2->destination || backend3->destination);
    EXPECT_TRUE(backend2->cancelled && backend3->cancelled);
    EXPECT_FALSE(fs::exists(downloads() / "2.bin"));
    ASSERT_NE(window().notice_saying("more?"), nullptr);
    ASSERT_TRUE(window().press("more?", "refuse"));
    EXPECT_TRUE(window().downloads_asked.empty());
    EXPECT_EQ(window().notice_saying("more?"), nullptr);
    EXPECT_EQ(window().notice_saying("lost"), nullptr);  // refused silently

    // The no holds until the user's next input.
    EXPECT_TRUE(download("4.bin", true).second->cancelled);
    EXPECT_EQ(window().notice_saying("more?"), nullptr);

    window().user_input();
    EXPECT_TRUE(download("5.bin", true).second->destination);
    auto held = download("6.bin", true).second;
    EXPECT_FALSE(held->destination);
    ASSERT_TRUE(window().press("more?", "allow"));
    EXPECT_EQ(window().downloads_asked, std::vector<std::string>{"https://mail.company.ru/files/6.bin"});
    // The engine reports it as a new download of the page's: the yes lets it go.
    EXPECT_TRUE(download("6.bin", true).second->destination);
    EXPECT_TRUE(download("7.bin", true).second->destination);  // the yes holds too, until the next input

    // Closing the question is a no.
    window().user_input();
    download("8.bin", true);
    auto closed = download("9.bin", true).second;
    for (const auto& [nid, n] : window().notices)
        if (n.text == "more?") {
            window().notice_closed(nid);
            break;
        }
    EXPECT_TRUE(closed->cancelled);
}

TEST_F(DownloadLifecycle, ADownloadKilledMidWayIsCleanedAtTheNextStartAndNothingElse) {
    start();
    // The user's own files beside it, one with the same name elsewhere, one
    // under the name the engine would write the download to first.
    fs::create_directories(downloads() / "old");
    write(downloads() / "old" / "archive.zip", 5);
    write(downloads() / "mine.zip.part", 5);
    write(downloads() / "archive.zip.part", 7);
    // A writer's temporary file of another program, from before.
    write(downloads() / ".goutputstream-OLD123", 5);
    fs::last_write_time(downloads() / ".goutputstream-OLD123", fs::file_time_type::clock::now() - std::chrono::hours(1));
    auto [id, backend] = download("archive.zip");
    ASSERT_EQ(backend->destination, downloads() / "archive (1).zip");
    write(downloads() / "archive (1).zip.part", 3'000);
    app_->download_progress(id, 3'000);
    // What an engine's writer makes when it replaces a file: left by the kill.
    write(downloads() / ".goutputstream-NEW456", 2'000);
    // A kill: no end is ever reported, the journal stays. (The app is left
    // as it was, never destroyed.)
    static_cast<void>(app_.release());

    record_ = std::make_shared<FakeEngine::Record>();
    start(false);
    // run() cleans before the loop; the fake loop ends at once.
    EXPECT_TRUE(app_->run().ok());
    EXPECT_FALSE(fs::exists(downloads() / "archive (1).zip"));
    EXPECT_FALSE(fs::exists(downloads() / "archive (1).zip.part"));
    EXPECT_EQ(fs::file_size(downloads() / "archive.zip.part"), 7u);
    EXPECT_FALSE(fs::exists(downloads() / "archive.zip"));
    EXPECT_TRUE(fs::exists(downloads() / "old" / "archive.zip"));
    EXPECT_TRUE(fs::exists(downloads() / "mine.zip.part"));
    EXPECT_FALSE(fs::exists(downloads() / ".goutputstream-NEW456"));
    EXPECT_TRUE(fs::exists(downloads() / ".goutputstream-OLD123"));
}

}  // namespace
