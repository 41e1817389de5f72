#include "shell/download_manager.h"

#include <vector>

namespace shell {

DownloadId DownloadManager::started(Window* where, std::unique_ptr<DownloadControl> control) {
    const DownloadId id = ++last_download_;
    Download& download = downloads_[id];
    download.window = router_.is_open(where) ? where : nullptr;
    download.control = std::move(control);
    return id;
}

void DownloadManager::response(DownloadId id, std::string_view suggested, std::string_view partial_suffix,
                            std::optional<std::uint64_t> total) {
    auto it = downloads_.find(id);
    if (it == downloads_.end()) return;
    Download& download = it->second;
    download.name = safe_download_name(suggested);
    download.suggested = suggested;
    download.partial_suffix = partial_suffix;
    download.progress.total = total;
    if (!router_.is_open(download.window)) download.window = nullptr;
    // A page fills the disk only one file at a time behind the user's back.
    const auto verdict = download.window != nullptr ? download.window->download_budget().take()
                                                    : DownloadBudget::Verdict::Go;
    switch (verdict) {
        case DownloadBudget::Verdict::Go:
            return begin(id);
        case DownloadBudget::Verdict::Ask:
            // Held without its connection, which the page's own requests
            // need meanwhile (a server takes only a few at a time): a yes
            // asks for it anew.
            download.held = true;
            download.address = download.control->address();
            download.control->cancel();
            return ask_for_more(*download.window);
        case DownloadBudget::Verdict::Refuse:
            stop(download);
            downloads_.erase(it);
            return;
    }
}

void DownloadManager::begin(DownloadId id) {
    Download& download = downloads_.at(id);
    download.held = false;
    auto claimed = [&]() -> Result<std::filesystem::path> {
        auto dir = paths_.download_dir();
        if (!dir) return fail(dir.error());
        return claim_download_path(*dir, download.suggested, download.partial_suffix);
    }();
    if (!claimed) {
        // Cancelling reports a cancellation, which tells nothing: the reason is told here.
        const NoticeReason failed = DownloadFailed{download.name, DownloadFailed::Reason::Destination};
        Window* where = download.window;
        stop(download);
        downloads_.erase(id);
        router_.tell(where, failed);
        return;
    }
    download.file = *claimed;
    download.partial = claimed->string() + download.partial_suffix;
    download.name = claimed->filename().string();
    if (journal()) journal()->add(*download.file, *download.partial);
    download.control->set_destination(*download.file);
    download.notice = router_.tell_shown(download.window, DownloadRunning{download.name, download.progress,
                                                                   [this, id] { cancel(id); }});
    show_launcher_progress();
}

void DownloadManager::stop(Download& download) {
    download.control->cancel();
    if (!download.file) return;
    remove_partial(*download.partial, download.partial_identity);
    remove_if_empty(*download.file);
    if (journal()) journal()->remove(*download.file);
}

void DownloadManager::tell_end(Download& download, const NoticeReason& reason) {
    if (download.notice && router_.is_open(download.notice->first)) {
        auto notice = router_.word(reason);
        if (notice && download.notice->first->update_notice(download.notice->second, std::move(*notice))) return;
    }
    // The user closed the progress: the end is told all the same.
    router_.tell(download.window, reason);
}

void DownloadManager::progress(DownloadId id, std::uint64_t received) {
    auto it = downloads_.find(id);
    if (it == downloads_.end()) return;
    Download& download = it->second;
    download.progress.received = received;
    // The engine's partial file, once it writes one: the only file under
    // that name that a stop or the next start may remove.
    if (download.partial && !download.partial_identity) {
        download.partial_identity = identity_of(*download.partial);
        if (download.partial_identity && journal()) journal()->partial_seen(*download.file, *download.partial_identity);
    }
    schedule_progress();
}

void DownloadManager::schedule_progress() {
    // Chunks arrive many times a second: the notices and the launcher follow
    // a few times a second at most.
    if (progress_timer_) return;
    progress_timer_ = engine_.start_timer(kProgressInterval, [this] {
        progress_timer_.reset();
        show_progress();
    });
}

void DownloadManager::show_progress() {
    for (auto& [id, download] : downloads_) {
        if (!download.file || !download.notice || !router_.is_open(download.notice->first)) continue;
        auto notice = router_.word(DownloadRunning{download.name, download.progress, [this, id = id] { cancel(id); }});
        if (!notice) continue;
        download.notice->first->update_notice(download.notice->second, std::move(*notice));
    }
    show_launcher_progress();
}

void DownloadManager::show_launcher_progress() {
    std::vector<DownloadProgress> running;
    for (const auto& [id, download] : downloads_)
        if (download.file) running.push_back(download.progress);
    std::optional<double> progress = running.empty() ? std::nullopt : combined_progress(running);
    // Running downloads of unknown size still show that something runs.
    if (!running.empty() && !progress) progress = 0.0;
    // The launcher's publisher sends only what changed, a few times a second at most.
    if (badge_.wanted().progress != progress) badge_.set_progress(progress);
}

void DownloadManager::finished(DownloadId id, std::optional<std::uintmax_t> announced) {
    auto it = downloads_.find(id);
    if (it == downloads_.end()) return;
    Download& download = it->second;
    if (download.file) {
        if (journal()) journal()->remove(*download.file);
        tell_end(download, settle_download(*download.file, announced));
    }
    downloads_.erase(it);
    show_launcher_progress();
}

void DownloadManager::failed(DownloadId id, DownloadFailed::Reason reason, std::string_view suggested) {
    auto it = downloads_.find(id);
    if (it == downloads_.end()) return;
    Download& download = it->second;
    // The engine removes its partial file, or not: nothing of it stays.
    if (download.file) {
        remove_partial(*download.partial, download.partial_identity);
        remove_if_empty(*download.file);
        if (journal()) journal()->remove(*download.file);
    }
    if (download.name.empty()) download.name = suggested.empty() ? std::string() : safe_download_name(suggested);
    // Only the app cancels a download, and it tells why when it does.
    if (reason != DownloadFailed::Reason::Cancelled) tell_end(download, DownloadFailed{download.name, reason});
    downloads_.erase(it);
    show_launcher_progress();
}

void DownloadManager::cancel(DownloadId id) {
    auto it = downloads_.find(id);
    if (it == downloads_.end()) return;
    Download& download = it->second;
    stop(download);
    tell_end(download, DownloadFailed{download.name, DownloadFailed::Reason::Cancelled});
    downloads_.erase(it);
    show_launcher_progress();
}

void DownloadManager::ask_for_more(Window& window) {
    if (questions_.contains(&window)) return;
    const WindowId asking = window.id();
    auto notice = router_.word(DownloadsWanted{[this, asking](bool allow) { answer_more(asking, allow); }});
    if (!notice) return answer_more(asking, false);
    // Unanswered, it waits in view; closed, it is a no.
    notice->lasting = true;
    notice->on_closed = [this](Window& w) { answer_more(w.id(), false); };
    questions_[&window] = window.notify(std::move(*notice));
}

void DownloadManager::answer_more(WindowId asking, bool allow) {
    Window* window = router_.open_window(asking);
    if (window == nullptr) return;
    window->download_budget().answer(allow);
    if (auto question = questions_.find(window); question != questions_.end()) {
        const NoticeId id = question->second;
        questions_.erase(question);
        window->dismiss_notice(id);
    }
    std::vector<DownloadId> held;
    for (const auto& [id, download] : downloads_)
        if (download.held && download.window == window) held.push_back(id);
    for (DownloadId id : held) {
        const std::string address = downloads_.at(id).address;
        stop(downloads_.at(id));
        downloads_.erase(id);
        // Asked anew, it comes back as a download of the page's, which the
        // yes lets go.
        if (allow && !address.empty()) window->download(address);
    }
}

DownloadJournal* DownloadManager::journal() {
    if (!journal_) {
        auto data = paths_.app_data_dir();
        if (!data) return nullptr;
        journal_.emplace(*data / "unfinished-downloads");
    }
    return &*journal_;
}

void DownloadManager::clean_leftovers() {
    if (journal()) journal()->clean_leftovers(open_in_any_process);
}

void DownloadManager::end_all() {
    for (auto& [id, download] : downloads_) stop(download);
    downloads_.clear();
    progress_timer_.reset();
    show_launcher_progress();
}

std::optional<QuitWhileDownloading> DownloadManager::running() const {
    const Download* first = nullptr;
    std::size_t running = 0;
    for (const auto& [id, download] : downloads_) {
        if (!download.file) continue;
        if (first == nullptr) first = &download;
        ++running;
    }
    if (first == nullptr) return std::nullopt;
    return QuitWhileDownloading{first->name, first->progress, running - 1};
}

void DownloadManager::window_closed(Window& window) {
    questions_.erase(&window);
    // Downloads waiting for a yes in a window that is gone get none.
    for (auto d = downloads_.begin(); d != downloads_.end();) {
        Download& download = d->second;
        if (download.window == &window && download.held) {
            stop(download);
            d = downloads_.erase(d);
            continue;
        }
        // The rest go on, told in another window at their end.
        if (download.window == &window) download.window = nullptr;
        if (download.notice && download.notice->first == &window) download.notice.reset();
        ++d;
    }
}

}  // namespace shell
