// When the connection page has decided where the window goes, read from its
// calls, and the colour the window shows until then.
#pragma once

#include <optional>
#include <string_view>

#include "shell/command.h"
#include "shell/first_paint.h"

namespace shell {
class App;
}

namespace velmora {

// The connection page's own background (its style sheet's --bg), shown in
// its place until it may be painted.
inline constexpr shell::Rgb kPageBackground{0x08, 0x0b, 0x11};

// Whether the page at `page_url` is in setup mode: its query names `setup`,
// with any value or none, as the page itself reads it.
bool setup_mode(std::string_view page_url);

// The answer to `get_server` settles it: the page moves on to the saved
// server, or it shows its form (nothing saved, the call refused, or setup
// mode, where the form shows the saved address). No other call tells.
std::optional<shell::PageDecision> page_decision(std::string_view page_url, const shell::Invocation& call,
                                                 const shell::CommandReply& reply);

// The hook installed with the application builder.
std::optional<shell::PageDecision> on_page_call(shell::App& app, std::string_view page_url,
                                                const shell::Invocation& call, const shell::CommandReply& reply);

}  // namespace velmora
