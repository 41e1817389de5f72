// The app's downloads: where each is saved, what a page may start without
// asking, the progress shown beside the page and on the launcher, how each
// one ends, and what a crash leaves behind. The backend reports a download's
// events (Host), and carries out what is decided here through its
// DownloadControl.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/backend.h"
#include "shell/downloads.h"
#include "shell/launcher_badge.h"
#include "shell/path_resolver.h"
#include "shell/router.h"

namespace shell {

class DownloadManager {
public:
    DownloadManager(Router& router, Engine& engine, const PathResolver& paths, LauncherBadge& badge)
        : router_(router), engine_(engine), paths_(paths), badge_(badge) {}
    ~DownloadManager() { downloads_.clear(); }
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    // The events of Host's of the same names.
    DownloadId started(Window* where, std::unique_ptr<DownloadControl> control);
    void response(DownloadId id, std::string_view suggested, std::string_view partial_suffix,
                  std::optional<std::uint64_t> total);
    void progress(DownloadId id, std::uint64_t received);
    void finished(DownloadId id, std::optional<std::uintmax_t> announced);
    void failed(DownloadId id, DownloadFailed::Reason reason, std::string_view suggested);
    // The user stops a download: its files go, and the user is told.
    void cancel(DownloadId id);

    // Downloads that run or wait for the user's yes.
    std::size_t unfinished() const { return downloads_.size(); }
    // The first running download and how many more run; none when none runs.
    std::optional<QuitWhileDownloading> running() const;
    // A window is gone: downloads waiting for its yes stop, the rest are
    // told in another window at their end.
    void window_closed(Window& window);
    // Every download stops as the app ends.
    void end_all();
    // What a crash or a kill left of earlier downloads goes.
    void clean_leftovers();

    // How often, at most, a download's progress is shown anew.
    static constexpr std::chrono::milliseconds kProgressInterval{250};

private:
    struct Download {
        Window* window = nullptr;  // whose page started it, while open
        std::unique_ptr<DownloadControl> control;
        std::string name;
        std::optional<std::filesystem::path> file, partial;  // once it has its file
        std::optional<FileIdentity> partial_identity;       // the engine's partial file, once seen
        DownloadProgress progress;
        std::string suggested, partial_suffix;
        bool held = false;  // waits for the user's yes, stopped meanwhile
        std::string address;  // of a held one, to ask for it again
        std::optional<std::pair<Window*, NoticeId>> notice;
    };
    // The download gets its file and goes ahead, shown in its window.
    void begin(DownloadId id);
    // Stops a download of ours and removes its files; nothing is told.
    void stop(Download& download);
    // The download's notice turns into the one that says how it ended.
    void tell_end(Download& download, const NoticeReason& reason);
    void ask_for_more(Window& window);
    void answer_more(WindowId window, bool allow);
    // Shows every running download's progress, and their sum on the launcher.
    void show_progress();
    void schedule_progress();
    void show_launcher_progress();
    // Where the files of running downloads are noted; none without a data directory.
    DownloadJournal* journal();

    Router& router_;
    Engine& engine_;
    const PathResolver& paths_;
    LauncherBadge& badge_;
    std::map<DownloadId, Download> downloads_;
    DownloadId last_download_ = 0;
    std::unique_ptr<Timer> progress_timer_;
    std::optional<DownloadJournal> journal_;
    std::map<Window*, NoticeId> questions_;  // a window's "more downloads?" notice
};

}  // namespace shell
