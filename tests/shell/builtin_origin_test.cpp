// The built-in origin: its addresses and the embedded files it serves.
#include "shell/builtin_origin.h"

#include <gtest/gtest.h>

#include "brotli_stream.h"

namespace {

using shell::testing::brotli;

// The table entries name only a path and packed bytes, so `body_start` is compared with what comes
// out after unpacking. The empty path and `/` both give the index page.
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
    // The whole string is compared, so a change of case, a missing leading slash, a query or a
    // trailing slash each make it another path. A query has to be cut off first, as
    // `builtin_document_path` does.
    for (const char* missing : {"/missing.txt", "/INDEX.html", "index.html", "/index.html?x=1", "/app.js/"})
        EXPECT_FALSE(shell::serve_embedded(files, missing)) << missing;

    // The path is in the table, so the refusal comes from unpacking: these bytes are no complete
    // Brotli stream, and the result is empty rather than a partial body.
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
    // An absent path becomes `/`, which `serve_embedded` answers with the index page. The query is
    // dropped and escapes stay as written, so `%20` does not become a space.
    EXPECT_EQ(shell::builtin_document_path("app://localhost"), "/");
    EXPECT_EQ(shell::builtin_document_path("app://localhost/app.js?x=1"), "/app.js");
    EXPECT_EQ(shell::builtin_document_path("app://localhost/a%20b.js"), "/a%20b.js");
}

}  // namespace
