// The command bridge's framing, independent of any toolkit. Page script sends
// one text per call, a JSON object whose first member is the call's id:
//
//     {"id": 7, "name": "save_server", "args": {"url": "https://…"}}
//
// and gets exactly one text back, echoing the id:
//
//     {"id": 7, "ok": true, "value": …}   or   {"id": 7, "ok": false, "error": "…"}
//
// A backend only carries the two texts between the page and answer().
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/command.h"

namespace shell::bridge {

using Dispatch = std::function<CommandReply(const Invocation&)>;

// Reads the call, hands it to `dispatch` and gives the one reply text. Every
// text gets a reply, unreadable ones included, and nothing thrown by the
// dispatch escapes: this is the one place where page input enters native code.
std::string answer(std::string_view text, const Dispatch& dispatch) noexcept;

}  // namespace shell::bridge
