#include "shell/bridge.h"

#include <charconv>
#include <exception>

namespace shell::bridge {

namespace {

using nlohmann::json;

// A call as read from its text.
struct Call {
    json id;  // echoed in the reply as it came; null when the text gave none
    Invocation invocation;
};

// Reads one call, or gives the message that the call's reply carries.
Result<Call> parse(std::string_view text) {
    // Reading never throws: a failure is a discarded value. The reader refuses
    // what cannot become UTF-8, such as an escaped lone surrogate.
    json message = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (message.is_discarded()) return fail("invalid call: the message is not valid JSON text");
    if (!message.is_object()) return fail("invalid call: the message is not a JSON object");

    auto id = message.find("id");
    auto name = message.find("name");
    if (name == message.end() || !name->is_string()) return fail("invalid call: the message names no command");

    Call call;
    call.id = id != message.end() ? *id : json();
    call.invocation.command = name->get<std::string>();
    // A call without arguments is a call with none; anything else must be an
    // object of named arguments.
    auto args = message.find("args");
    if (args != message.end() && !args->is_null()) {
        if (!args->is_object())
            return fail("invalid args for command " + call.invocation.command +
                        ": expected an object of named arguments");
        call.invocation.args = std::move(*args);
    }
    return call;
}

// The id of a text that parse() refused, read from its leading `{"id":<integer>`
// (the page's script always writes the id first), or null.
json recover_id(std::string_view text) {
    constexpr std::string_view prefix = R"({"id":)";
    if (!text.starts_with(prefix)) return json();
    text.remove_prefix(prefix.size());
    long long id = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (ec != std::errc() || end == text.data() + text.size() || (*end != ',' && *end != '}')) return json();
    return id;
}

// The reply text for an answer.
std::string reply(const json& id, const CommandReply& answer) {
    json out = {{"id", id}, {"ok", answer.ok()}};
    if (answer) out["value"] = answer.value();
    else out["error"] = answer.error();
    // Strings that came in as UTF-8 go out as they are; anything else a command
    // produced is replaced rather than refused, so the reply is always sent.
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string answer(std::string_view text, const Dispatch& dispatch) noexcept {
    try {
        auto call = parse(text);
        // The call's own id still reaches the page, so its promise settles.
        if (!call) return reply(recover_id(text), fail(call.error()));
        json id = call->id;
        try {
            return reply(id, dispatch(call->invocation));
        } catch (const std::exception& e) {
            return reply(id, fail(std::string("command ") + call->invocation.command + " failed: " + e.what()));
        } catch (...) {
            return reply(id, fail("command " + call->invocation.command + " failed"));
        }
    } catch (...) {
        // Only allocation can fail this far out; this text needs none beyond its literal.
        return R"({"id":null,"ok":false,"error":"internal error"})";
    }
}

}  // namespace shell::bridge
