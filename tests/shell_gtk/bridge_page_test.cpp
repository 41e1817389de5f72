// Runs the shell with a test page on the built-in origin and checks what the
// page got back from every kind of call. Needs a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <glib.h>

#include "shell/app.h"
#include "shell/generated_manifest.h"

namespace {

using nlohmann::json;

json g_results;  // what the page reported

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display (run under Xvfb)";
        char tmpl[] = "/tmp/shell-bridge-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    // Runs the app until the page reports (or a timeout ends it).
    json run_page() {
        shell::AppBuilder builder;
        builder.engine(shell::make_platform_engine());
        builder.base_dirs({dir_ / "config", dir_ / "data", dir_ / "cache", dir_ / "downloads", {}});
        builder.invoke_handler([](shell::App& app, const shell::Invocation& call) -> std::optional<shell::CommandReply> {
            if (call.command == "echo") return shell::CommandReply(call.args);
            if (call.command == "reject") return shell::CommandReply(shell::fail("отказ <b>markup</b>"));
            if (call.command == "needs_url") {
                auto url = shell::string_arg(call, "url");
                if (!url) return shell::CommandReply(shell::fail(url.error()));
                return shell::CommandReply(json(*url));
            }
            if (call.command == "report") {
                g_results = call.args.value("results", json());
                app.exit(0);
                return shell::CommandReply(json(nullptr));
            }
            return std::nullopt;
        });
        guint timeout = g_timeout_add_seconds(60, [](gpointer) -> gboolean {
            ADD_FAILURE() << "the page never reported";
            std::exit(1);
        }, nullptr);
        auto status = std::move(builder).run(shell::generated_manifest());
        g_source_remove(timeout);
        EXPECT_TRUE(status.ok()) << (status.ok() ? "" : status.error());
        return g_results;
    }

    std::filesystem::path dir_;
};

TEST_F(BridgeTest, PageCallsRunAndAreRefusedAsThePolicySays) {
    json r = run_page();
    ASSERT_TRUE(r.is_object()) << r.dump();

    EXPECT_EQ(r["echo"], json({{"ok", true}, {"value", {{"value", 42}, {"text", "привет \"quoted\""}}}}));
    EXPECT_EQ(r["reject"], json({{"ok", false}, {"error", "отказ <b>markup</b>"}}));
    EXPECT_EQ(r["no_args"], json({{"ok", true}, {"value", json::object()}}));
    // Text the native JSON reader refuses is still answered, never left hanging.
    EXPECT_FALSE(r["lone_surrogate"]["ok"].get<bool>()) << r["lone_surrogate"];

    // Default-set queries are allowed; the window keeps its own title.
    EXPECT_EQ(r["title"], json({{"ok", true}, {"value", "shell test"}}));
    EXPECT_EQ(r["inner_size"]["value"], json({{"width", 640}, {"height", 480}}));
    EXPECT_EQ(r["app_name"]["value"], "shell-test");
    EXPECT_EQ(r["join"]["value"], "a/c");

    // Changing built-ins exist but are not granted.
    for (const char* key : {"set_title", "close"}) {
        EXPECT_FALSE(r[key]["ok"].get<bool>()) << key;
        EXPECT_NE(r[key]["error"].get<std::string>().find("not allowed"), std::string::npos) << r[key];
    }
    EXPECT_NE(r["set_title"]["error"].get<std::string>().find("window:set_title"), std::string::npos);

    EXPECT_EQ(r["unknown"]["error"], "command no_such_command not found");
    for (const char* key : {"missing_arg", "wrong_arg"}) {
        const std::string error = r[key]["error"].get<std::string>();
        EXPECT_NE(error.find("`url`"), std::string::npos) << error;
        EXPECT_NE(error.find("needs_url"), std::string::npos) << error;
    }

    EXPECT_EQ(r["index"]["status"], 200);
    EXPECT_EQ(r["index"]["type"], "text/html");
    EXPECT_TRUE(r["index"]["csp"].is_null());
    EXPECT_EQ(r["missing"]["status"], 404);
}

}  // namespace
