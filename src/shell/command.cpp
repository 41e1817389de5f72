/*
 * Words the shell's rejection messages and reads string arguments out of a call's JSON, turning a
 * missing or mistyped one into an error result instead of an exception.
 */
#include "shell/command.h"

namespace shell {

std::string command_not_found_message(std::string_view command) {
    return "command " + std::string(command) + " not found";
}

std::string command_not_allowed_message(std::string_view command) {
    return "command " + std::string(command) + " not allowed for this page";
}

Result<std::string> string_arg(const Invocation& call, std::string_view key) {
    const std::string name(key);
    auto prefix = [&] { return "invalid args `" + name + "` for command `" + call.command + "`: "; };
    // An array or null in place of the arguments object is reported as a missing key; at() below
    // relies on this check.
    if (!call.args.is_object() || !call.args.contains(name))
        return fail(prefix() + "command " + call.command + " missing required key " + name);
    const auto& value = call.args.at(name);
    if (!value.is_string())
        return fail(prefix() + "invalid type: " + std::string(value.type_name()) + ", expected a string");
    return value.get<std::string>();
}

}  // namespace shell
