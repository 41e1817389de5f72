// The words of what the user is told beside the page: a download under way,
// saved or lost, a page that wants more files, an address or a file that no
// program opens; and the question before quitting mid-download.
#pragma once

#include <optional>
#include <string>

#include "shell/notice.h"

namespace shell {
class App;
}

namespace velmora {

shell::Notice notice_for(const shell::NoticeReason& reason);

// How much of a download has come, in the units of its size, with a decimal
// comma: "3,5 из 20 МБ", or "3,5 МБ" when the size is not known.
std::string amount_text(const shell::DownloadProgress& progress);

// The question asked when the user quits while downloads run.
shell::Question quit_question_for(const shell::QuitWhileDownloading& running);

// The hooks installed with the application builder.
std::optional<shell::Notice> on_notice(shell::App& app, const shell::NoticeReason& reason);
std::optional<shell::Question> on_quit_question(shell::App& app, const shell::QuitWhileDownloading& running);

}  // namespace velmora
