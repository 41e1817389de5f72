// Where a download is saved (never over an existing file), how many a page
// may start on its own, and what a download broken off leaves behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/notice.h"
#include "shell/platform_files.h"
#include "shell/result.h"

namespace shell {

// A plain file name from a server's suggestion: no directories, no "." or "..",
// never empty.
std::string safe_download_name(std::string_view suggested);

// Creates and claims a new empty file in `dir` named after `suggested`, or
// "name (1).ext", "name (2).ext", … when that name is taken. Claiming the file
// (made anew or not at all) keeps two downloads from choosing the same name.
// A web engine writes the file first under its name followed by
// `partial_suffix`, and would write over (and at the end remove) whatever
// stands there: a name whose partial twin is taken counts as taken too. A
// name too long for the directory's file system, counter included, is cut
// at a character boundary before its extension, leaving room for the suffix.
Result<std::filesystem::path> claim_download_path(const std::filesystem::path& dir, std::string_view suggested,
                                                  std::string_view partial_suffix = {});

// The identity of the regular file at `path` (not through a link); none for
// anything else.
std::optional<FileIdentity> identity_of(const std::filesystem::path& path);

// Removes the engine's partial file of a download that stops: the very file
// seen being written (`seen`), or, before any was seen, an empty file only.
// Whatever else stands under the name is someone else's.
void remove_partial(const std::filesystem::path& partial, const std::optional<FileIdentity>& seen);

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
// crash or a kill leaves behind is known at the next start and removed. Only
// files the app made count as ours: the claimed file while it is empty and
// either the same file (device and inode) or beside our partial file; the
// partial file when it is the very file seen being written, or, if none was
// seen yet, while it is empty.
class DownloadJournal {
public:
    explicit DownloadJournal(std::filesystem::path file) : file_(std::move(file)) {}

    // A download now writes to `partial`, to become `placeholder` at its end.
    void add(const std::filesystem::path& placeholder, const std::filesystem::path& partial);
    // The engine has begun writing the partial file of `placeholder`: this one.
    void partial_seen(const std::filesystem::path& placeholder, const FileIdentity& partial);
    // The download of `placeholder` has ended, whole or not.
    void remove(const std::filesystem::path& placeholder);

    // Removes what the downloads of an earlier run left behind: the files
    // above that are still ours, and the temporary files an engine's writer
    // leaves beside them (".goutputstream-…", made since the download
    // began), unless one is open in a process (`is_open`). Forgets those
    // removed; gives the files removed.
    std::vector<std::filesystem::path> clean_leftovers(
        const std::function<bool(const std::filesystem::path&)>& is_open);

private:
    struct Entry {
        std::uintmax_t device = 0, inode = 0;
        std::filesystem::path placeholder, partial;
        std::optional<FileIdentity> partial_identity;
    };
    std::vector<Entry> read() const;
    void write(const std::vector<Entry>& entries) const;

    std::filesystem::path file_;
};

}  // namespace shell
