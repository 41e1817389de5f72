/*
 * Runs the application's commands by name with JSON arguments and checks both the answer and what
 * is left on disk. Most tests go through a fixture that calls run_command with directories inside
 * a temporary tree, so the real user's settings stay out of reach. The last test calls
 * handle_command on a shell::App with a fake engine, where the directories come from the
 * manifest's identifier and the state from the app's registry. An answer has three outcomes, which
 * the tests keep apart: not handled, rejected with a message, or a JSON value, which may itself be
 * null.
 */
#include "app/commands.h"

#include <memory>

#include <gtest/gtest.h>

#include "app/server_url.h"
#include "shell/app.h"
#include "fake_engine.h"
#include "temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Holds one temporary tree and one ShellState per test. Neither directory exists at the start, so
// a test can prove that a command created nothing by checking that "config" is still missing.
class CommandsTest : public ::testing::Test {
protected:
    fs::path config_dir() const { return tmp_.path() / "config" / "velmora"; }
    fs::path settings() const { return config_dir() / "desktop.json"; }

    fs::path company_dir() const { return tmp_.path() / "etc" / "velmora"; }

    std::optional<shell::CommandReply> call(const std::string& name, json args = json::object()) {
        // The context is rebuilt for each call, while state_ is passed by pointer, so what one
        // command remembers is there for the next. The lambdas hold their own copies of the paths.
        CommandContext context{[dir = config_dir()]() -> shell::Result<fs::path> { return dir; }, &state_,
                               [dir = company_dir()] { return std::vector<fs::path>{dir}; }};
        return run_command(context, shell::Invocation{name, std::move(args)});
    }
    // The answer of a call that must succeed.
    json result(const std::string& name, json args = json::object()) {
        // ADD_FAILURE is used because the ASSERT macros cannot return from a function with a
        // result. The null returned after a failure cannot hide it, even where the caller expects
        // null, since the test is already marked as failed.
        auto reply = call(name, std::move(args));
        if (!reply) {
            ADD_FAILURE() << name << " not handled";
            return json();
        }
        if (!reply->ok()) {
            ADD_FAILURE() << name << " rejected: " << reply->error();
            return json();
        }
        return reply->value();
    }
    // The message of a call that must be rejected.
    std::string rejection(const std::string& name, json args = json::object()) {
        auto reply = call(name, std::move(args));
        // The bracketed texts cannot equal a real message, so the caller's EXPECT_EQ fails and
        // prints what happened instead.
        if (!reply) return "<not handled>";
        if (reply->ok()) return "<answered " + reply->value().dump() + ">";
        return reply->error();
    }

    TempDir tmp_;
    ShellState state_;
};

TEST_F(CommandsTest, GetServerWithoutFileAnswersNullAndCreatesNothing) {
    EXPECT_EQ(result("get_server"), json(nullptr));
    EXPECT_FALSE(fs::exists(tmp_.path() / "config"));
}

TEST_F(CommandsTest, SaveAnswersNormalisedAddressAndGetReturnsIt) {
    // Spaces around the address, the default port 443, the final slash, the query and the fragment
    // all go, and scheme and host become lower case. The path keeps its case: "/Inbox/" becomes
    // "/Inbox".
    EXPECT_EQ(result("save_server", {{"url", "  HTTPS://Mail.Example.COM:443/Inbox/?q=1#top "}}),
              json("https://mail.example.com/Inbox"));
    EXPECT_EQ(result("get_server"), json("https://mail.example.com/Inbox"));
    EXPECT_EQ(read_file(settings()), "{\n  \"server_url\": \"https://mail.example.com/Inbox\"\n}");

    // Port 8080 is not the default for http, so it stays, and an argument the command does not
    // know is no error.
    EXPECT_EQ(result("save_server", {{"url", "http://10.0.0.5:8080/"}, {"unused", 1}}), json("http://10.0.0.5:8080"));
    EXPECT_EQ(result("get_server"), json("http://10.0.0.5:8080")) << "the second save replaces the first";
}

TEST_F(CommandsTest, RefusedAddressAnswersRuleMessageAndCreatesNoFile) {
    // Text of nothing but white space counts as no address at all and gets the hint with the
    // example, not the message about schemes.
    EXPECT_EQ(rejection("save_server", {{"url", " \t\n"}}),
              "Укажите адрес сервера, например " + std::string(kExampleServerUrl));
    EXPECT_EQ(rejection("save_server", {{"url", "ftp://mail.example.com"}}),
              "Поддерживаются только http:// и https:// адреса");
    EXPECT_FALSE(fs::exists(tmp_.path() / "config"));
}

TEST_F(CommandsTest, BrokenFileReadsAsNullUntilSaveReplacesIt) {
    fs::create_directories(config_dir());
    // The object itself is complete; the text after it is what spoils the whole file. Reading must
    // not repair it. The save that follows writes server_url alone, so the "theme" key does not
    // survive.
    const std::string broken = R"({"server_url": "https://a.example", "theme": "dark"} trailing)";
    write_file(settings(), broken);
    EXPECT_EQ(result("get_server"), json(nullptr));
    EXPECT_EQ(read_file(settings()), broken);

    EXPECT_EQ(result("save_server", {{"url", "https://b.example"}}), json("https://b.example"));
    EXPECT_EQ(read_file(settings()), "{\n  \"server_url\": \"https://b.example\"\n}");
}

TEST_F(CommandsTest, CompanyDefaultServesUntilTheUserSavesOrResets) {
    fs::create_directories(company_dir());
    const std::string company = R"({"server_url": "https://corp.example/"})";
    write_file(company_dir() / "desktop.json", company);
    EXPECT_EQ(result("get_server"), json("https://corp.example"));
    EXPECT_FALSE(fs::exists(tmp_.path() / "config")) << "reading the default writes nothing";

    EXPECT_EQ(result("save_server", {{"url", "https://mine.example"}}), json("https://mine.example"));
    EXPECT_EQ(result("get_server"), json("https://mine.example"));
    // Reset stores an explicit null instead of deleting the file. Deleting it would bring the
    // company default back, as a missing user file is what lets that default through.
    EXPECT_EQ(result("reset_server"), json(nullptr));
    EXPECT_EQ(result("get_server"), json(nullptr)) << "a user who reset is asked, not sent to the default";
    EXPECT_EQ(read_file(settings()), "{\n  \"server_url\": null\n}");
    EXPECT_EQ(read_file(company_dir() / "desktop.json"), company);
}

TEST_F(CommandsTest, GetServerReturnsStoredTextUnchecked) {
    fs::create_directories(config_dir());
    write_file(settings(), R"({"server_url": ""})");
    EXPECT_EQ(result("get_server"), json(""));
    // The final slash comes back as stored: normalising happens on saving, not on reading the
    // user's file. The file was rewritten since the previous call, and the answer has to follow
    // it.
    write_file(settings(), R"({"server_url": "not an address/"})");
    EXPECT_EQ(result("get_server"), json("not an address/"));
}

TEST_F(CommandsTest, ResetWritesNullEvenWithoutFile) {
    EXPECT_EQ(result("reset_server"), json(nullptr));
    EXPECT_EQ(read_file(settings()), "{\n  \"server_url\": null\n}");

    ASSERT_EQ(result("save_server", {{"url", "https://a.example"}}), json("https://a.example"));
    EXPECT_EQ(result("reset_server"), json(nullptr));
    EXPECT_EQ(result("get_server"), json(nullptr));
    EXPECT_EQ(read_file(settings()), "{\n  \"server_url\": null\n}");
}

TEST_F(CommandsTest, WriteFailurePassesWriterMessage) {
    // Creating the settings path as a directory also creates its parent, so preparing the
    // directory succeeds and the failure comes from putting the new file in place.
    fs::create_directories(settings());  // a directory where the file belongs
    EXPECT_EQ(rejection("save_server", {{"url", "https://a.example"}}),
              "Не удалось сохранить настройки: Is a directory");
    EXPECT_EQ(rejection("reset_server"), "Не удалось сохранить настройки: Is a directory");
    EXPECT_TRUE(fs::is_directory(settings()));
}

TEST_F(CommandsTest, OtherNamesAreNotHandled) {
    // Names are matched exactly, including case and trailing spaces. The argument is a valid
    // address, so a name matched too loosely would leave a file or a remembered address behind.
    for (const char* name : {"Get_server", "GET_SERVER", "save_Server", "get_server ", "resetServer", ""}) {
        EXPECT_FALSE(call(name, {{"url", "https://a.example"}}).has_value()) << '"' << name << '"';
    }
    EXPECT_FALSE(fs::exists(tmp_.path() / "config"));
    EXPECT_FALSE(state_.shell_url);
}

TEST_F(CommandsTest, BadUrlArgumentGetsShellRejectionAndTouchesNothing) {
    // A value is set beforehand so that a rejected call which cleared it would be noticed as well.
    state_.shell_url = "app://localhost/index.html";
    const json bad_args[] = {
        json::object(),
        {{"url", 5}},
        {{"url", nullptr}},
        {{"url", {"app://localhost/"}}},
        {{"URL", "app://localhost/"}},
    };
    for (const char* name : {"save_server", "remember_shell_url"}) {
        for (const json& args : bad_args) {
            SCOPED_TRACE(std::string(name) + " " + args.dump());
            const shell::Invocation invocation{name, args};
            // The expected message is taken from the shell's own argument check, so the test
            // requires the commands to pass that message on unchanged without fixing its wording
            // here.
            const auto expected = shell::string_arg(invocation, "url");
            ASSERT_FALSE(expected);
            EXPECT_EQ(rejection(name, args), expected.error());
        }
    }
    EXPECT_FALSE(fs::exists(tmp_.path() / "config"));
    EXPECT_EQ(state_.shell_url, "app://localhost/index.html");
}

TEST_F(CommandsTest, RememberShellUrlKeepsOnlyBuiltinOriginAddresses) {
    struct Step {
        const char* url;
        const char* remembered;  // shell_url after the call
    };
    const Step steps[] = {
        {"https://mail.example.com/", nullptr},
        {"app://localhost/index.html?setup=1#x", "app://localhost/index.html?setup=1#x"},
        {"https://mail.example.com/?client=desktop", "app://localhost/index.html?setup=1#x"},
        {"App://localhost/index.html", "app://localhost/index.html?setup=1#x"},
        {"http://localhost:1430/index.html", "http://localhost:1430/index.html"},
        {"https://localhost.example.com/", "https://localhost.example.com/"},  // a byte prefix, nothing more
        {"http://LOCALHOST/", "https://localhost.example.com/"},
        {"https://127.0.0.1/", "https://localhost.example.com/"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.url);
        EXPECT_EQ(result("remember_shell_url", {{"url", step.url}}), json(nullptr));
        if (step.remembered) {
            EXPECT_EQ(state_.shell_url, step.remembered);
        } else {
            EXPECT_FALSE(state_.shell_url);
        }
    }
}

// The installed handler reaches the shell's resolvers (the user's and the
// machine's directories) and state registry.
TEST(HandleCommandTest, UsesAppConfigDirectoryAndShellState) {
    TempDir tmp;
    shell::Manifest manifest;
    manifest.identifier = "ru.example.velmora";
    shell::StateRegistry registry;
    ASSERT_TRUE(registry.manage(std::make_unique<ShellState>()));
    shell::BaseDirs dirs;
    // The identifier is appended to both bases: the user's file is
    // <tmp>/ru.example.velmora/desktop.json and the company's is the same path below <tmp>/etc.
    dirs.config = tmp.path();
    dirs.system_config = {tmp.path() / "etc"};
    fs::create_directories(tmp.path() / "etc" / "ru.example.velmora");
    write_file(tmp.path() / "etc" / "ru.example.velmora" / "desktop.json", R"({"server_url": "https://corp.example"})");
    shell::Hooks hooks;
    // The assignment shows that handle_command fits the hook's signature; the calls below then go
    // to it directly, not through the engine.
    hooks.invoke = handle_command;
    shell::App app(manifest, std::move(registry), std::move(hooks),
                   std::make_unique<shell::testing::FakeEngine>(std::make_shared<shell::testing::FakeEngine::Record>()),
                   dirs);

    auto company = handle_command(app, {"get_server", json::object()});
    ASSERT_TRUE(company && company->ok());
    EXPECT_EQ(company->value(), json("https://corp.example"));
    EXPECT_EQ(app_settings(app).server_url, "https://corp.example");

    auto saved = handle_command(app, {"save_server", {{"url", "https://a.example/"}}});
    ASSERT_TRUE(saved && saved->ok()) << (saved ? saved->error() : "not handled");
    EXPECT_EQ(saved->value(), json("https://a.example"));
    EXPECT_EQ(read_file(tmp.path() / "ru.example.velmora" / "desktop.json"),
              "{\n  \"server_url\": \"https://a.example\"\n}");

    // Read once, then kept as the commands change it: a file that changes
    // behind the app's back is not read again at every origin check.
    write_file(tmp.path() / "ru.example.velmora" / "desktop.json", R"({"server_url": "https://b.example"})");
    EXPECT_EQ(app_settings(app).server_url, "https://a.example");
    // The command has to agree with app_settings and give the kept address, although the file now
    // says b.example.
    EXPECT_EQ(handle_command(app, {"get_server", json::object()})->value(), json("https://a.example"));
    ASSERT_TRUE(handle_command(app, {"reset_server", json::object()})->ok());
    EXPECT_EQ(app_settings(app).server_url, std::nullopt) << "a reset user is not sent to the company default";

    auto remembered = handle_command(app, {"remember_shell_url", {{"url", "app://localhost/index.html"}}});
    ASSERT_TRUE(remembered && remembered->ok());
    EXPECT_EQ(app.try_state<ShellState>()->shell_url, "app://localhost/index.html");

    EXPECT_FALSE(handle_command(app, {"get_Server", json::object()}));
}

}  // namespace
}  // namespace velmora
