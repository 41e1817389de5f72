// What a window tells its user beside the page, in the window's own chrome:
// a short text and the buttons that act on it. The program words it from
// what happened (a download, an address no program takes); the window
// decides how many stay in view; a backend only draws it and reports the
// user's clicks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace shell {

class Window;

struct NoticeAction {
    std::string label;
    std::function<void(Window&)> run;  // runs in the window that shows the notice
};

// Work under way: a bar that fills, or pulses while the end is not known.
struct NoticeProgress {
    std::optional<double> fraction;  // 0 to 1; none pulses
    std::string text;                // written on the bar
};

struct Notice {
    enum class Kind { Info, Error };
    Kind kind = Kind::Info;
    std::string text;
    std::vector<NoticeAction> actions;  // buttons, in order; the user can always close a notice
    std::optional<NoticeProgress> progress;
    // Stays in view until it changes or the user closes it: it stands for
    // something still under way, or a question not answered yet.
    bool lasting = false;
    // Runs when the user closes the notice.
    std::function<void(Window&)> on_closed;
    // A question that any of its buttons answers: it goes once one is pressed.
    bool answered_by_action = false;
};

// Which of the notices in view (oldest first; true for a lasting one) gives
// way to a new one when `limit` are shown: the oldest that is not lasting,
// and none while fewer than `limit` are in view or every one lasts.
std::optional<std::size_t> notice_giving_way(const std::vector<bool>& lasting, std::size_t limit);

// Identifies one notice shown in a window.
using NoticeId = unsigned;

// A download was saved whole at `file`.
struct DownloadFinished {
    std::filesystem::path file;
};

// How far a download has come.
struct DownloadProgress {
    std::uint64_t received = 0;
    std::optional<std::uint64_t> total;  // when the server announced it
};

// A download is under way; `cancel` stops it.
struct DownloadRunning {
    std::string name;  // the file's name as saved
    DownloadProgress progress;
    std::function<void()> cancel;
};

// A page started more downloads than the user's last input asked for:
// they wait for `answer` (true lets them go, false refuses them).
struct DownloadsWanted {
    std::function<void(bool)> answer;
};

// A download ended without its file.
struct DownloadFailed {
    enum class Reason {
        Network,      // the connection to the server broke off
        Destination,  // the file could not be created or written in the download directory
        Cancelled,    // the user stopped it
        Other,
    };
    std::string name;  // the file's name, as saved or as the server suggested it
    Reason reason = Reason::Other;
};

// No program of the user's could open `target`: an address handed on, or a
// file: URI of a file or folder.
struct OpenFailed {
    std::string target;
};

// A login to the server worked: the user may let the app remember it
// (`save`), or, for a new one, say never for this server (`never`).
struct LoginOffered {
    std::string host;  // the server's, as the user knows it
    std::string username;  // as the form was sent with it: the page's text
    bool update = false;  // the keyring holds another password for this user
    std::function<void()> save;
    std::function<void()> never;
};

// What the user asked to keep of a login was not kept: the password (the
// keyring refused it or did not answer), or the answer never to offer it for
// this server (`reason`: why the app's file could not be written).
struct LoginNotKept {
    enum class What { Password, Never };
    What what = What::Password;
    std::string reason;
};

// The page's web process took too much memory and was ended; the page
// was loaded again.
struct PageOutOfMemory {};

// The desktop asked for a new message, and the server has not said where
// its new messages are written.
struct ComposeUnavailable {};

// The desktop asked for a new message with these files: `offered` wait for
// the message page's file chooser; `unreadable` are missing or cannot be
// read, and are left out. Their names only, as the user knows them.
struct AttachmentsOffered {
    std::vector<std::string> offered;
    std::vector<std::string> unreadable;
};

// What happened that the user must not miss.
using NoticeReason = std::variant<DownloadRunning, DownloadsWanted, DownloadFinished, DownloadFailed, OpenFailed,
                                  LoginOffered, LoginNotKept, PageOutOfMemory, ComposeUnavailable,
                                  AttachmentsOffered>;

// A question that holds the user until answered: yes or no.
struct Question {
    std::string text;
    std::string yes;
    std::string no;
};

// The user quits while downloads run: the first of them and how many more.
struct QuitWhileDownloading {
    std::string name;
    DownloadProgress progress;
    std::size_t others = 0;
};

// The file: URI of an absolute path, or nothing when it has none.
std::string file_uri(const std::filesystem::path& path);

}  // namespace shell
