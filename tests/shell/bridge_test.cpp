// The bridge's framing: every text gets exactly one reply, which echoes the
// call's id, and nothing the command does escapes as an exception.
#include "shell/bridge.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using nlohmann::json;

// Parsing throws on anything but one whole JSON text in valid UTF-8, so each use also checks the
// form of the reply.
json answer(std::string_view text, const shell::bridge::Dispatch& dispatch) {
    return json::parse(shell::bridge::answer(text, dispatch));
}

// Hands back what it was given, so the table below can see the name and args that reach a command.
shell::CommandReply echo(const shell::Invocation& call) { return json{{"name", call.command}, {"args", call.args}}; }

TEST(Bridge, AnswersEveryTextOnceWithItsIdOrAnError) {
    struct Case {
        const char* text;
        json reply;  // without "error" text for failures: checked by prefix below
        // Null marks a call that should succeed, whose reply is compared whole.
        const char* error_starts = nullptr;
    };
    // Missing or null args reach the command as an empty object, while an array or a string is
    // refused. The id comes back as it was sent, number or string, and as null when absent. In
    // broken text the id survives if it could be read before the fault, as with 7 and 8; in 9x the
    // number itself is broken, so it is null.
    const Case cases[] = {
        {R"({"id":1,"name":"x","args":{"a":1}})", {{"id", 1}, {"ok", true}, {"value", {{"name", "x"}, {"args", {{"a", 1}}}}}}},
        {R"({"id":"a","name":"x"})", {{"id", "a"}, {"ok", true}, {"value", {{"name", "x"}, {"args", json::object()}}}}},
        {R"({"id":2,"name":"x","args":null})", {{"id", 2}, {"ok", true}, {"value", {{"name", "x"}, {"args", json::object()}}}}},
        {R"({"name":"x"})", {{"id", nullptr}, {"ok", true}, {"value", {{"name", "x"}, {"args", json::object()}}}}},
        {R"([1,2])", {{"id", nullptr}, {"ok", false}}, "invalid call: the message is not a JSON object"},
        {R"("text")", {{"id", nullptr}, {"ok", false}}, "invalid call: the message is not a JSON object"},
        {R"({"id":3})", {{"id", 3}, {"ok", false}}, "invalid call: the message names no command"},
        {R"({"id":4,"name":7})", {{"id", 4}, {"ok", false}}, "invalid call: the message names no command"},
        {R"({"id":5,"name":"x","args":[1]})", {{"id", 5}, {"ok", false}}, "invalid args for command x"},
        {R"({"id":6,"name":"x","args":"a"})", {{"id", 6}, {"ok", false}}, "invalid args for command x"},
        // Escapes of a lone surrogate cannot become UTF-8: the id still comes back.
        {R"({"id":7,"name":"x","args":{"t":"\ud800"}})", {{"id", 7}, {"ok", false}}, "invalid call: the message is not valid JSON"},
        {R"({"id":8,"name":"x")", {{"id", 8}, {"ok", false}}, "invalid call: the message is not valid JSON"},
        {"", {{"id", nullptr}, {"ok", false}}, "invalid call: the message is not valid JSON"},
        {"\xff\xfe", {{"id", nullptr}, {"ok", false}}, "invalid call: the message is not valid JSON"},
        {R"({"id":9x,"name":"x"})", {{"id", nullptr}, {"ok", false}}, "invalid call: the message is not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        json got = answer(c.text, echo);
        if (c.error_starts == nullptr) {
            EXPECT_EQ(got, c.reply);
            continue;
        }
        ASSERT_TRUE(got.contains("error")) << got;
        // Only the start is compared, which leaves room for details after it.
        EXPECT_TRUE(got["error"].get<std::string>().starts_with(c.error_starts)) << got;
        // With the error text gone the rest must match exactly, so an extra key in the reply would
        // fail the test.
        got.erase("error");
        EXPECT_EQ(got, c.reply);
    }
}

TEST(Bridge, ACommandsRejectionAndAnythingItThrowsBecomeErrorReplies) {
    // The command's own text is passed on unchanged, with no prefix added and no markup escaped.
    auto reject = [](const shell::Invocation&) -> shell::CommandReply { return shell::fail("отказ <b>"); };
    EXPECT_EQ(answer(R"({"id":1,"name":"x"})", reject), (json{{"id", 1}, {"ok", false}, {"error", "отказ <b>"}}));

    auto throws = [](const shell::Invocation&) -> shell::CommandReply { throw std::runtime_error("boom"); };
    EXPECT_EQ(answer(R"({"id":2,"name":"x"})", throws), (json{{"id", 2}, {"ok", false}, {"error", "command x failed: boom"}}));
    // Not a std::exception, so there is no what() to quote and the message ends after "failed".
    auto throws_int = [](const shell::Invocation&) -> shell::CommandReply { throw 42; };
    EXPECT_EQ(answer(R"({"id":3,"name":"x"})", throws_int)["error"], "command x failed");

    // A value that is not valid UTF-8 still leaves as a reply.
    auto bad_text = [](const shell::Invocation&) -> shell::CommandReply { return json("a\xff"); };
    // Only ok is checked, which leaves open what replaces the bad byte. By default the JSON
    // library throws when it writes such a string, so the bridge has to deal with it.
    EXPECT_EQ(answer(R"({"id":4,"name":"x"})", bad_text)["ok"], true);
}

}  // namespace
