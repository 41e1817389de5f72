// The words of what the user is told beside the page: a download saved or
// lost, an address or a file that no program opens.
#pragma once

#include <optional>

#include "shell/notice.h"

namespace shell {
class App;
}

namespace velmora {

shell::Notice notice_for(const shell::NoticeReason& reason);

// The hook installed with the application builder.
std::optional<shell::Notice> on_notice(shell::App& app, const shell::NoticeReason& reason);

}  // namespace velmora
