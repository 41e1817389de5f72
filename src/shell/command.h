// Calls from page script to named native commands, and their answers.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/result.h"

namespace shell {

class App;

struct Invocation {
    std::string command;
    nlohmann::json args = nlohmann::json::object();  // named arguments
};

// Where a call comes from, as the native side knows it (never as the page claims).
struct Caller {
    std::string_view window_label;
    bool local = false;  // the calling document lies on the built-in origin
};

// A command's answer: a JSON result, or a message the page's call is rejected with.
using CommandReply = Result<nlohmann::json>;

// Returns nothing for a command it does not know; the shell then rejects the
// call with its not-found error.
using CommandHandler = std::function<std::optional<CommandReply>(App&, const Invocation&)>;

// The shell's own rejections. Each names the command.
std::string command_not_found_message(std::string_view command);
std::string command_not_allowed_message(std::string_view command);

// Reads a required string argument by exact key; the error names the argument
// and the command.
Result<std::string> string_arg(const Invocation& call, std::string_view key);

}  // namespace shell
