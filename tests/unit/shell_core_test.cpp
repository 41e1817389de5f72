// The shell's platform-neutral pieces: state registry, path resolution, the
// built-in origin's serving, the permission decision, menus and downloads.
#include <gtest/gtest.h>

#include <brotli/encode.h>
#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/builtin_origin.h"
#include "shell/command.h"
#include "shell/downloads.h"
#include "shell/menu.h"
#include "shell/path_resolver.h"
#include "shell/permissions.h"
#include "shell/state_registry.h"

namespace {

namespace fs = std::filesystem;

TEST(StateRegistry, HoldsOneValuePerTypeAndFindsItByType) {
    shell::StateRegistry registry;
    EXPECT_EQ(registry.try_get<int>(), nullptr);
    EXPECT_TRUE(registry.manage(std::make_unique<int>(7)));
    EXPECT_FALSE(registry.manage(std::make_unique<int>(8)));  // second value of a type refused
    EXPECT_TRUE(registry.manage(std::make_unique<std::string>("x")));
    ASSERT_NE(registry.try_get<int>(), nullptr);
    EXPECT_EQ(*registry.try_get<int>(), 7);
    EXPECT_EQ(*registry.try_get<std::string>(), "x");
}

TEST(PathResolver, JoinsTheUsersDirectoriesWithTheIdentifier) {
    shell::PathResolver paths("ru.example.app", {fs::path("/home/u/.config"), fs::path("/home/u/.local/share"),
                                                  fs::path("/home/u/.cache"), std::nullopt});
    EXPECT_EQ(paths.app_config_dir().value(), fs::path("/home/u/.config/ru.example.app"));
    EXPECT_EQ(paths.app_data_dir().value(), fs::path("/home/u/.local/share/ru.example.app"));
    EXPECT_EQ(paths.app_cache_dir().value(), fs::path("/home/u/.cache/ru.example.app"));

    shell::PathResolver none("ru.example.app", {});
    auto missing = none.app_config_dir();
    ASSERT_FALSE(missing.ok());
    EXPECT_FALSE(missing.error().empty());
    shell::PathResolver relative("ru.example.app", {fs::path("relative/dir"), {}, {}, {}});
    EXPECT_FALSE(relative.app_config_dir().ok());
}

std::vector<std::uint8_t> brotli(const std::string& text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
    size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

TEST(BuiltinOrigin, ServesTheTableByExactPathWithTheFilesContentType) {
    const auto html = brotli("<!doctype html><p>hello</p>");
    const auto js = brotli("console.log(1)");
    const auto png = brotli(std::string("\x89PNG\r\n\x1a\n", 8));
    const shell::EmbeddedFile table[] = {{"/index.html", html}, {"/app.js", js}, {"/logo.png", png}};
    shell::EmbeddedFiles files{table, {}};

    struct Case {
        const char* path;
        const char* type;
        const char* body_start;
    } cases[] = {
        {"", "text/html", "<!doctype"},      {"/", "text/html", "<!doctype"},
        {"/index.html", "text/html", "<!doctype"}, {"/app.js", "text/javascript", "console"},
        {"/logo.png", "image/png", "\x89PNG"},
    };
    for (const auto& c : cases) {
        auto served = shell::serve_embedded(files, c.path);
        ASSERT_TRUE(served) << c.path;
        EXPECT_EQ(served->content_type, c.type) << c.path;
        EXPECT_TRUE(served->body.starts_with(c.body_start)) << c.path;
    }
    for (const char* missing : {"/missing.txt", "/INDEX.html", "index.html", "/index.html?x=1", "/app.js/"})
        EXPECT_FALSE(shell::serve_embedded(files, missing)) << missing;

    const std::uint8_t broken[] = {0xff, 0xff, 0xff};
    const shell::EmbeddedFile bad_table[] = {{"/index.html", broken}};
    EXPECT_FALSE(shell::serve_embedded(shell::EmbeddedFiles{bad_table, {}}, "/index.html"));
}

TEST(BuiltinOrigin, RecognisesItsThreePrefixesByteForByte) {
    EXPECT_EQ(shell::builtin_url("/index.html"), "app://localhost/index.html");
    EXPECT_EQ(shell::builtin_url("index.html"), "app://localhost/index.html");
    for (const char* yes : {"app://localhost/index.html", "app://anything", "http://localhost/index.html",
                            "https://localhost:8080/x"})
        EXPECT_TRUE(shell::has_builtin_origin_prefix(yes)) << yes;
    for (const char* no : {"APP://localhost/", "app:/localhost", "https://mail.company.ru/", "http://127.0.0.1/",
                           "HTTP://localhost/", " app://localhost/", ""})
        EXPECT_FALSE(shell::has_builtin_origin_prefix(no)) << no;
}

TEST(BuiltinOrigin, OnlyItsExactSchemeAndHostWithoutPortAreBuiltinDocuments) {
    for (const char* yes : {"app://localhost/index.html", "app://localhost/index.html?setup=1#x", "app://localhost",
                            "APP://localhost/"})
        EXPECT_TRUE(shell::is_builtin_document(yes)) << yes;
    for (const char* no : {"app://LOCALHOST/index.html", "app://localhost:80/index.html", "app://localhost:0/",
                           "app://user@localhost/", "app://localhost.evil/", "http://localhost/index.html",
                           "https://localhost/", "app:/localhost/index.html", "about:blank", ""})
        EXPECT_FALSE(shell::is_builtin_document(no)) << no;
    EXPECT_EQ(shell::builtin_document_path("app://localhost"), "/");
    EXPECT_EQ(shell::builtin_document_path("app://localhost/app.js?x=1"), "/app.js");
    EXPECT_EQ(shell::builtin_document_path("app://localhost/a%20b.js"), "/a%20b.js");
}

TEST(BuiltinOrigin, RemoteDocumentsMayNotSendTheWindowToABuiltinAddressWithAFragment) {
    struct Case {
        bool from_builtin;
        const char* target;
        bool allowed;
    } cases[] = {
        {false, "app://localhost/index.html?setup=1", true},  // the menu's way back from the server
        {false, "app://localhost/index.html", true},
        {false, "app://localhost/index.html#x", false},
        {false, "app://localhost/index.html?setup=1#x", false},
        {false, "https://mail.company.ru/#inbox", true},
        {true, "app://localhost/index.html#x", true},
        {true, "https://mail.company.ru/?client=desktop", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::may_navigate_to(c.from_builtin, c.target), c.allowed) << c.from_builtin << " " << c.target;
}

TEST(Permissions, LocalPagesRunAppCommandsAndGrantedBuiltinsRemotePagesNothing) {
    shell::PermissionTable table;
    table.builtin_commands = {"window:title", "window:set_title"};
    table.grants = {{"window:title", "main", true}};

    const shell::Caller local_main{"main", true}, local_other{"other", true}, remote_main{"main", false};
    struct Case {
        const char* command;
        shell::Caller caller;
        shell::Verdict verdict;
    } cases[] = {
        {"save_server", local_main, shell::Verdict::Run},
        {"no_such_command", local_main, shell::Verdict::Run},  // the app's handler answers "not found"
        {"window:title", local_main, shell::Verdict::Run},
        {"window:set_title", local_main, shell::Verdict::Refuse},
        {"window:title", local_other, shell::Verdict::Refuse},
        {"save_server", remote_main, shell::Verdict::Refuse},
        {"remember_shell_url", remote_main, shell::Verdict::Refuse},
        {"window:title", remote_main, shell::Verdict::Refuse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::decide(table, c.command, c.caller), c.verdict)
            << c.command << " from " << c.caller.window_label << (c.caller.local ? " local" : " remote");
}

TEST(Commands, StringArgumentErrorsNameTheArgumentAndTheCommand) {
    shell::Invocation call{"save_server", {{"url", 5}}};
    auto wrong = shell::string_arg(call, "url");
    ASSERT_FALSE(wrong.ok());
    EXPECT_NE(wrong.error().find("`url`"), std::string::npos);
    EXPECT_NE(wrong.error().find("save_server"), std::string::npos);
    call.args = nlohmann::json::object();
    EXPECT_FALSE(shell::string_arg(call, "url").ok());
    call.args = {{"url", "https://x"}};
    EXPECT_EQ(shell::string_arg(call, "url").value(), "https://x");
    EXPECT_NE(shell::command_not_found_message("Get_Server").find("Get_Server"), std::string::npos);
    EXPECT_NE(shell::command_not_allowed_message("save_server").find("save_server"), std::string::npos);
}

TEST(Menus, BuildersRefuseMalformedMenus) {
    EXPECT_TRUE(shell::SubmenuBuilder("File").text("a", "A").separator().text("b", "B").build().ok());
    EXPECT_FALSE(shell::SubmenuBuilder("").text("a", "A").build().ok());
    EXPECT_FALSE(shell::SubmenuBuilder("File").text("a", "A").text("a", "again").build().ok());
    EXPECT_FALSE(shell::SubmenuBuilder("File").text("", "A").build().ok());
    EXPECT_FALSE(shell::MenuBuilder().build().ok());
    auto one = shell::SubmenuBuilder("One").text("x", "X").build();
    auto two = shell::SubmenuBuilder("Two").text("x", "X").build();
    EXPECT_FALSE(shell::MenuBuilder().item(*one).item(*two).build().ok());
}

class Downloads : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/shell-downloads-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir_); }
    void touch(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
    std::string read(const std::string& name) {
        std::ifstream in(dir_ / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
};

TEST_F(Downloads, TakenNamesGetANumberAndExistingFilesStayUntouched) {
    touch("report.pdf", "mine");
    touch("report (1).pdf", "mine too");
    auto first = shell::claim_download_path(dir_, "report.pdf");
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(first->filename(), "report (2).pdf");
    auto second = shell::claim_download_path(dir_, "report.pdf");  // the claim holds the name
    EXPECT_EQ(second->filename(), "report (3).pdf");
    EXPECT_EQ(read("report.pdf"), "mine");
    EXPECT_EQ(read("report (1).pdf"), "mine too");
    EXPECT_EQ(shell::claim_download_path(dir_, "notes")->filename(), "notes");
    EXPECT_EQ(shell::claim_download_path(dir_, "notes")->filename(), "notes (1)");
    auto nested = shell::claim_download_path(dir_ / "new" / "dir", "a.txt");
    EXPECT_EQ(nested.value(), dir_ / "new" / "dir" / "a.txt");

    // A claim whose download failed before any data goes away; data stays.
    shell::remove_if_empty(*nested);
    EXPECT_FALSE(fs::exists(*nested));
    shell::remove_if_empty(dir_ / "report.pdf");
    EXPECT_EQ(read("report.pdf"), "mine");
}

// ext4 and most others hold names of at most 255 bytes; a name of 134
// Cyrillic letters is 268.
TEST_F(Downloads, NamesTooLongForTheFileSystemAreShortened) {
    const long limit = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 0);
    std::string cyrillic;
    for (int i = 0; i < 134; ++i) cyrillic += "ж";
    struct Case {
        const char* name;
        std::string suggested;
        std::string extension;
    };
    const Case cases[] = {
        {"Cyrillic name", cyrillic + ".pdf", ".pdf"},
        {"no extension", std::string(300, 'a'), ""},
        // Too long to be an extension: the tail is cut as part of the name.
        {"huge extension", "a." + std::string(300, 'x'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = shell::claim_download_path(dir_, c.suggested);
        auto second = shell::claim_download_path(dir_, c.suggested);
        ASSERT_TRUE(first.ok()) << first.error();
        ASSERT_TRUE(second.ok()) << second.error();
        for (const fs::path& claimed : {*first, *second}) {
            const std::string name = claimed.filename();
            EXPECT_TRUE(fs::is_regular_file(claimed));
            EXPECT_LE(name.size(), static_cast<size_t>(limit));
            EXPECT_TRUE(g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr));
            EXPECT_TRUE(name.ends_with(c.extension));
        }
        const std::string first_name = first->filename();
        const std::string stem = first_name.substr(0, first_name.size() - c.extension.size());
        EXPECT_TRUE(c.suggested.starts_with(stem)) << "cut at the end of the name";
        EXPECT_EQ(second->filename(), stem + " (1)" + c.extension);
    }
}

TEST(DownloadNames, ServerSuggestionsCannotLeaveTheDirectory) {
    EXPECT_EQ(shell::safe_download_name("../../etc/passwd"), "passwd");
    EXPECT_EQ(shell::safe_download_name("a\\b\\c.txt"), "c.txt");
    EXPECT_EQ(shell::safe_download_name(".."), "download");
    EXPECT_EQ(shell::safe_download_name(""), "download");
    EXPECT_EQ(shell::safe_download_name("dir/"), "download");
    EXPECT_EQ(shell::safe_download_name("отчёт.pdf"), "отчёт.pdf");
}

}  // namespace
