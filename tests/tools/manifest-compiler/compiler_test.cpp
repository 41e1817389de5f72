// Compiling a whole manifest tree: the manifest, the catalogue, the page
// files and the icon, with clear failures when one of them is missing or wrong.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>

#include "compiler.h"
#include "test_files.h"

namespace {

using namespace manifest_compiler;
using namespace manifest_compiler_test;

// A private copy of the fixture tree (manifest/ beside ui/) to break in one way.
class CompileFixture : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(testing::TempDir()) / "velmora-manifest-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // The target directory exists already, so the fixture's contents land directly under root_
        // and manifest/ and ui/ stay side by side.
        fs::copy(kFixture, root_, fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(root_); }

    shell::Result<Compiled> compile_copy() { return compile(root_ / "manifest/fixture.json", kCatalogue); }

    fs::path root_;
};

TEST_F(CompileFixture, CompilesTheFixture) {
    auto c = compile_copy();
    ASSERT_TRUE(c.ok()) << c.error();
    std::vector<std::string> keys;
    for (const auto& f : c->front_end.files) keys.push_back(f.path);
    // Vector equality covers the order as well: the files must come sorted by path.
    EXPECT_EQ(keys, (std::vector<std::string>{"/app.js", "/data/notes.txt", "/index.html", "/logo.png", "/style.css"}));
    EXPECT_EQ(c->front_end.script_hashes.size(), 1u);
    EXPECT_EQ(c->icon_rgba.size(), 4096u);
    EXPECT_EQ(c->permissions.shell_version, "0.1.0");
}

TEST_F(CompileFixture, FailsClearlyWhenAnInputIsMissingOrWrong) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        // Only a fragment of the error, matched anywhere in it, so the random name of the
        // temporary directory does not matter.
        const char* message;
    };
    const Case cases[] = {
        {"no icon", [](const fs::path& r) { fs::remove(r / "manifest/icons/32x32.png"); }, "32x32.png\" not found"},
        {"16 x 16 icon", [](const fs::path& r) { write_png(r / "manifest/icons/32x32.png", 16, 16, true, 0xff0000ffu); },
         "is 16 x 16 pixels; it must be exactly 32 x 32"},
        {"icon not an image", [](const fs::path& r) { write(r / "manifest/icons/32x32.png", "not a png"); },
         "cannot decode icon"},
        {"no app.js", [](const fs::path& r) { fs::remove(r / "ui/app.js"); }, "has no app.js"},
        {"no start page", [](const fs::path& r) { fs::remove(r / "ui/index.html"); },
         "the page \"index.html\" of window \"main\" is not a file of"},
        {"no front end", [](const fs::path& r) { fs::remove_all(r / "ui"); }, "ui\" (\"build.frontEnd\" of"},
        {"invalid manifest", [](const fs::path& r) { write(r / "manifest/fixture.json", "{}"); },
         "fixture.json: missing key \"identity\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // googletest calls SetUp once per TEST_F, not once per case, so the tree is renewed by
        // hand here. Otherwise the damage would add up: with ui/app.js already deleted by the
        // fourth case, the fifth could fail over the script and not over its start page. The last
        // copy is left to the framework's own TearDown.
        TearDown();
        SetUp();
        c.damage(root_);
        auto compiled = compile_copy();
        // ASSERT and not EXPECT, because the error read below exists only when compiling failed. A
        // case that compiles after all therefore ends the test, and the cases after it do not run.
        ASSERT_FALSE(compiled.ok());
        EXPECT_TRUE(contains(compiled.error(), c.message)) << compiled.error();
    }
}

}  // namespace
