/*
 * Writes and reads the line a later launch sends: the verb, then optionally a space and a token,
 * both directions holding to the same length limit and the same ban on control bytes.
 */
#include "shell/single_instance.h"

namespace shell {

namespace {

constexpr std::string_view kVerb = "activate";

bool one_printable_line(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace

std::string activation_message(const Activation& activation) {
    std::string message(kVerb);
    // The 2 is the space and the newline: the longest token, 4085 bytes, makes a message of 4095.
    if (!activation.token.empty() && one_printable_line(activation.token) &&
        activation.token.size() < kLongestActivationMessage - kVerb.size() - 2) {
        message += ' ';
        message += activation.token;
    }
    message += '\n';
    return message;
}

std::optional<Activation> parse_activation_message(std::string_view message) {
    if (message.size() > kLongestActivationMessage || !message.ends_with('\n')) return std::nullopt;
    message.remove_suffix(1);
    if (!message.starts_with(kVerb)) return std::nullopt;
    message.remove_prefix(kVerb.size());
    if (message.empty()) return Activation{};
    // A space with no token after it is refused.
    if (message.front() != ' ' || message.size() == 1 || !one_printable_line(message)) return std::nullopt;
    return Activation{std::string(message.substr(1))};
}

}  // namespace shell
