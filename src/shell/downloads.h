// Where a download is saved (never over an existing file), how many a page
// may start on its own, and what a download broken off leaves behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/notice.h"
#include "shell/result.h"

namespace shell {

// A plain file name from a server's suggestion: no directories, no "." or "..",
// never empty.
std::string safe_download_name(std::string_view suggested);

// Creates and claims a new empty file in `dir` named after `suggested`, or
// "name (1).ext", "name (2).ext", … when that name is taken. Claiming the file
// (O_EXCL) keeps two downloads from choosing the same name. A name too long
// for the directory's file system, counter included, is cut at a character
// boundary before its extension. The name leaves `spare` bytes free for the
// longer temporary name a web engine may write the file under first.
Result<std::filesystem::path> claim_download_path(const std::filesystem::path& dir, std::string_view suggested,
                                                  std::size_t spare = 0);

// What became of a download the engine reports finished at `file`. A server
// that hangs up early leaves a shorter file than the `announced` length, and
// an engine may still call that finished: such a file is removed, and the
// download counts as broken off.
NoticeReason settle_download(const std::filesystem::path& file, std::optional<std::uintmax_t> announced);

// Removes a claimed file that never received any data.
void remove_if_empty(const std::filesystem::path& path);

// The share of the announced bytes that has arrived, over all the downloads
// that announced their size; none when no download did.
std::optional<double> combined_progress(const std::vector<DownloadProgress>& downloads);

// How many downloads a page may start on its own. The first after an input
// of the user goes ahead, as does the first the page starts with none; more
// wait for the user's yes. A no holds until the user's next input.
class DownloadBudget {
public:
    enum class Verdict { Go, Ask, Refuse };

    // A download the page starts now.
    Verdict take();
    // The user's answer to the question that Ask calls for.
    void answer(bool allow) { answer_ = allow ? Answer::Allowed : Answer::Refused; }
    // The user pressed a key or a button in the page.
    void user_input();

private:
    enum class Answer { None, Allowed, Refused };
    unsigned started_ = 0;  // since the last input
    Answer answer_ = Answer::None;
};

// The files of the downloads under way, kept on disk while they run: what a
// crash or a kill leaves behind is known at the next start and removed. The
// claimed file counts as ours while it is empty and either the same file
// (device and inode) or beside the partial file, which is only ever named
// after it.
class DownloadJournal {
public:
    explicit DownloadJournal(std::filesystem::path file) : file_(std::move(file)) {}

    // A download now writes to `partial`, to become `placeholder` at its end.
    void add(const std::filesystem::path& placeholder, const std::filesystem::path& partial);
    // The download of `placeholder` has ended, whole or not.
    void remove(const std::filesystem::path& placeholder);

    // Removes what the downloads of an earlier run left behind: the empty
    // claimed file and the partial file beside it, unless either is open in
    // a process (`is_open`) or the claimed file is no longer ours. Forgets
    // those removed; gives the files removed.
    std::vector<std::filesystem::path> clean_leftovers(
        const std::function<bool(const std::filesystem::path&)>& is_open);

private:
    struct Entry {
        std::uintmax_t device = 0, inode = 0;
        std::filesystem::path placeholder, partial;
    };
    std::vector<Entry> read() const;
    void write(const std::vector<Entry>& entries) const;

    std::filesystem::path file_;
};

// Whether any process of the user holds `file` open (as far as /proc shows).
bool open_in_any_process(const std::filesystem::path& file);

// The backend's handle on one download: it goes ahead once given its file,
// or stops.
class DownloadControl {
public:
    virtual ~DownloadControl() = default;
    virtual void set_destination(const std::filesystem::path& file) = 0;
    virtual void cancel() = 0;
};

// Identifies a download while it runs.
using DownloadId = unsigned;

}  // namespace shell
