// What a window tells its user beside the page, in the window's own chrome:
// a short text and the buttons that act on it. The program words it from
// what happened (a download, an address no program takes); the window
// decides how many stay in view; a backend only draws it and reports the
// user's clicks.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace shell {

class Window;

struct NoticeAction {
    std::string label;
    std::function<void(Window&)> run;  // runs in the window that shows the notice
};

struct Notice {
    enum class Kind { Info, Error };
    Kind kind = Kind::Info;
    std::string text;
    std::vector<NoticeAction> actions;  // buttons, in order; the user can always close a notice
};

// Identifies one notice shown in a window.
using NoticeId = unsigned;

// A download was saved whole at `file`.
struct DownloadFinished {
    std::filesystem::path file;
};

// A download ended without its file.
struct DownloadFailed {
    enum class Reason {
        Network,      // the connection to the server broke off
        Destination,  // the file could not be created or written in the download directory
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

// What happened that the user must not miss.
using NoticeReason = std::variant<DownloadFinished, DownloadFailed, OpenFailed>;

// The file: URI of an absolute path, or nothing when it has none.
std::string file_uri(const std::filesystem::path& path);

}  // namespace shell
