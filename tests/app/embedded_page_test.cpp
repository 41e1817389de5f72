// The app's own compiled description: the page table holds the connection
// page's four files and nothing else that happens to lie in ui/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/first_paint.h"
#include "shell/builtin_origin.h"
#include "shell/generated_manifest.h"

TEST(EmbeddedPage, TableHoldsExactlyTheFourPageFilesAndServesThem) {
    const shell::Manifest& manifest = shell::generated_manifest();
    std::vector<std::string> keys;
    for (const auto& file : manifest.files.files) keys.emplace_back(file.path);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"/app.js", "/index.html", "/logo.png", "/style.css"}));

    auto page = shell::serve_embedded(manifest.files, "/index.html");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("<script src=\"app.js\"></script>"), std::string::npos);
    EXPECT_EQ(manifest.version.to_string(), "0.2.0");
}

TEST(EmbeddedPage, TheWindowHoldsThePageBackOnThePagesOwnBackground) {
    // Were they to differ, every start would flash from one colour to the other.
    auto style = shell::serve_embedded(shell::generated_manifest().files, "/style.css");
    ASSERT_TRUE(style);
    const shell::Rgb bg = velmora::kPageBackground;
    char expected[8];
    std::snprintf(expected, sizeof expected, "#%02x%02x%02x", bg.red, bg.green, bg.blue);
    EXPECT_NE(style->body.find("--bg: " + std::string(expected) + ";"), std::string::npos) << expected;
}
