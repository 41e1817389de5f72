// Validation and compilation of the application manifest, without a display.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "manifest_compiler.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace manifest_compiler;

// Both directories come from macros defined outside this code. The first leads to the real
// manifest and command catalogue, the second to a small tree made for tests.
const fs::path kSource = VELMORA_SOURCE_DIR;
const fs::path kFixture = FIXTURE_DIR;

// Returns the bytes unchanged. A file that cannot be opened gives an empty string, so the failure
// shows up later, when the text is parsed.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces any earlier content. The temporary stream is closed at the end of the statement, so the
// file is complete before the next call reads it.
void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// A solid-colour PNG written through gdk-pixbuf.
void write_png(const fs::path& file, int width, int height, bool alpha, guint32 rgba) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
    // The colour is read as 0xRRGGBBAA, and the last byte has no effect on an image without an
    // alpha channel.
    gdk_pixbuf_fill(pixbuf, rgba);
    // A failed ASSERT returns from the function it stands in, which is why this helper has to
    // return void.
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, nullptr));
    g_object_unref(pixbuf);
}

// Pins the values of the real application manifest, so an intended change in velmora.json has to
// be repeated here.
TEST(ManifestValidation, AcceptsTheApplicationManifest) {
    auto m = parse_manifest(read(kSource / "manifest/velmora.json"));
    ASSERT_TRUE(m.ok()) << m.error();

    EXPECT_EQ(m->product_name, "velmora");
    EXPECT_EQ(m->version, "0.2.0");
    EXPECT_EQ(m->identifier, "ru.velmora.desktop");
    EXPECT_EQ(m->package_name, "ostrevan-desktop");
    EXPECT_EQ(m->description, "velmora desktop client (GTK 3 / WebKitGTK 4.1)");
    EXPECT_EQ(m->authors, "");
    EXPECT_TRUE(m->with_global_api);

    // Checked with ASSERT because the next line takes element 0.
    ASSERT_EQ(m->windows.size(), 1u);
    const shell::WindowConfig& w = m->windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_TRUE(w.create_at_start);
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "velmora");
    EXPECT_EQ(w.width, 1180);
    EXPECT_EQ(w.height, 800);
    EXPECT_EQ(w.min_width, 900);
    EXPECT_EQ(w.min_height, 600);
    EXPECT_FALSE(w.max_width);
    EXPECT_FALSE(w.max_height);
    EXPECT_TRUE(w.center);
    // Flags that share an expected value are checked together, so a failure names the group and
    // not the single flag.
    EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
    EXPECT_FALSE(w.fullscreen || w.maximized);
    EXPECT_TRUE(w.visible && w.focus && w.decorations && w.shadow);
    EXPECT_FALSE(w.transparent || w.always_on_top || w.always_on_bottom || w.visible_on_all_workspaces ||
                 w.content_protected || w.skip_taskbar);
    EXPECT_TRUE(w.drag_drop_enabled);
    EXPECT_FALSE(w.zoom_hotkeys_enabled || w.devtools || w.incognito);

    EXPECT_EQ(m->front_end, "../ui");
    EXPECT_EQ(m->icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                  "icons/icon.icns", "icons/icon.ico"}));

    EXPECT_FALSE(m->security.csp);
    EXPECT_FALSE(m->security.dev_csp);
    EXPECT_FALSE(m->security.freeze_prototype);
    EXPECT_FALSE(m->security.asset_protocol_enabled);
    EXPECT_TRUE(m->security.asset_protocol_scope.empty());

    EXPECT_EQ(m->grant.window, "main");
    EXPECT_TRUE(m->grant.local);
    EXPECT_EQ(m->grant.default_sets, (std::vector<std::string>{"app", "window", "path"}));
}

TEST(ManifestValidation, RefusesBadValuesNamingTheKey) {
    struct Case {
        // A JSON pointer to the value to change. The message is looked for as a part of the error
        // and need not be the whole of it.
        const char* pointer;
        json value;  // null with remove = true: the key is taken out
        bool remove;
        const char* message;
    };
    // json{"app", "app"} makes an array of two strings, which is what the row about repeated sets
    // needs.
    const Case cases[] = {
        {"/identity/version", "0.2", false, "\"identity.version\": \"0.2\" is not a semantic version"},
        {"/identity/version", "0.02.0", false, "\"identity.version\": \"0.02.0\" is not a semantic version"},
        {"/identity/version", 2, false, "\"identity.version\" must be a string"},
        {"/extra", true, false, "unknown key \"extra\""},
        {"/identity/name", "x", false, "unknown key \"identity.name\""},
        {"/windows/0/minWidht", 900, false, "unknown key \"windows[0].minWidht\""},
        {"/security/assetProtocol/paths", json::array(), false, "unknown key \"security.assetProtocol.paths\""},
        {"/windows/0/title", nullptr, true, "missing key \"windows[0].title\""},
        {"/grant", nullptr, true, "missing key \"grant\""},
        {"/windows/0/width", "1180", false, "\"windows[0].width\" must be a positive number"},
        {"/windows/0/minHeight", 0, false, "\"windows[0].minHeight\" must be a positive number"},
        {"/windows/0/minWidth", 5000, false, "\"windows[0].minWidth\" is larger than the width"},
        {"/windows/0/resizable", 1, false, "\"windows[0].resizable\" must be true or false"},
        {"/windows/0/theme", "dark", false, "\"windows[0].theme\" must be null"},
        {"/windows/0/titleBarStyle", "overlay", false, "\"windows[0].titleBarStyle\" must be \"visible\""},
        {"/windows", json::array(), false, "\"windows\" must list at least one window"},
        {"/identity/identifier", "ru/velmora", false, "\"identity.identifier\" must be a reverse-domain identifier"},
        {"/icons", json::array(), false, "\"icons\" must list at least the window icon"},
        {"/security/extraHeaders", json::object(), false, "\"security.extraHeaders\" must be null"},
        {"/grant/window", "other", false, "\"grant.window\": no window is labelled \"other\""},
        {"/grant/pages", "remote", false, "\"grant.pages\" must be \"local\""},
        {"/grant/defaultSets", json{"app", "app"}, false, "\"grant.defaultSets\" names \"app\" twice"},
    };
    const json base = json::parse(read(kFixture / "manifest/fixture.json"));
    // The untouched fixture must pass first. Otherwise a refusal below could come from the fixture
    // itself and not from the one change in the row.
    ASSERT_TRUE(parse_manifest(base.dump()).ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer);
        // A fresh copy for each row keeps earlier damage from piling up.
        json doc = base;
        const json::json_pointer ptr(c.pointer);
        // A key is erased through its parent: "/windows/0/title" splits into the object
        // "/windows/0" and the key "title". In the other branch, assigning through a pointer
        // creates a key that is not there yet, which is how the unknown-key rows add theirs.
        if (c.remove)
            doc.at(ptr.parent_pointer()).erase(ptr.back());
        else
            doc[ptr] = c.value;
        auto m = parse_manifest(doc.dump());
        // An ASSERT, because error() is read next and that only makes sense for a refused
        // manifest.
        ASSERT_FALSE(m.ok());
        EXPECT_TRUE(contains(m.error(), c.message)) << m.error();
    }
}

TEST(ManifestValidation, RefusesMalformedJsonAndRepeatedKeys) {
    auto broken = parse_manifest("{\"identity\": ");
    ASSERT_FALSE(broken.ok());
    EXPECT_TRUE(contains(broken.error(), "not valid JSON")) << broken.error();

    std::string text = read(kFixture / "manifest/fixture.json");
    // Replacing zero characters inserts the text, so the object holds "width" twice, 100 and then
    // 640.5. It is done on the text because a json object cannot hold one key twice. If the
    // fixture no longer spells the width this way, find returns npos and replace throws.
    text.replace(text.find("\"width\": 640.5"), 0, "\"width\": 100, ");
    auto repeated = parse_manifest(text);
    ASSERT_FALSE(repeated.ok());
    EXPECT_TRUE(contains(repeated.error(), "duplicate key \"width\"")) << repeated.error();
}

TEST(Catalogue, RefusesMalformedEntries) {
    const json base = json::parse(read(kSource / "src/shell/builtin_commands.json"));
    // As with the manifest, the real catalogue must be accepted before a single change to it can
    // prove anything.
    ASSERT_TRUE(parse_catalogue(base.dump()).ok());
    struct Case {
        const char* pointer;
        json value;
        const char* message;
    };
    // A command's prefix must be the name of its group. "window:title" is therefore refused in
    // group 0, which is "app", but passes that check in group 1 and fails there only as a repeat.
    // The pointers rely on the order in builtin_commands.json, so moving groups or commands there
    // means changing them here.
    const Case cases[] = {
        {"/shellVersion", "0.1", "\"shellVersion\": \"0.1\" is not a semantic version"},
        {"/groups/0/commands/0/name", "name", "\"groups[0].commands[0].name\" must be \"app:<lower_case_name>\""},
        {"/groups/0/commands/0/name", "window:title", "must be \"app:<lower_case_name>\""},
        {"/groups/1/commands/1/name", "window:title", "a second command named \"window:title\""},
        {"/groups/2/name", "app", "a second group named \"app\""},
        {"/groups/0/commands/0/default", "yes", "\"groups[0].commands[0].default\" must be true or false"},
        {"/groups/0/commands/0/scope", json::array(), "unknown key \"groups[0].commands[0].scope\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer);
        json doc = base;
        doc[json::json_pointer(c.pointer)] = c.value;
        auto catalogue = parse_catalogue(doc.dump());
        ASSERT_FALSE(catalogue.ok());
        EXPECT_TRUE(contains(catalogue.error(), c.message)) << catalogue.error();
    }
}

// Keeps the table's order, so the comparisons below check the order of the grants as well as their
// names.
std::vector<std::string> grant_names(const shell::PermissionTable& table) {
    std::vector<std::string> names;
    for (const auto& g : table.grants) names.push_back(g.command);
    return names;
}

TEST(PermissionTable, GrantsExactlyTheDefaultSetOfTheApplicationManifest) {
    auto m = parse_manifest(read(kSource / "manifest/velmora.json"));
    auto catalogue = parse_catalogue(read(kSource / "src/shell/builtin_commands.json"));
    // Both results are dereferenced from here on, so the test stops if either file was refused.
    ASSERT_TRUE(m.ok() && catalogue.ok());
    EXPECT_EQ(catalogue->shell_version, "0.1.0");

    auto table = permission_table(m->grant, *catalogue);
    ASSERT_TRUE(table.ok()) << table.error();
    EXPECT_EQ(table->shell_version, "0.1.0");
    // Three "app", two "window" and three "path" commands make eight grants. The four
    // window-changing commands checked below bring the built-in list to twelve.
    EXPECT_EQ(grant_names(*table),
              (std::vector<std::string>{"app:name", "app:version", "app:identifier", "window:title", "window:inner_size",
                  "path:join", "path:basename", "path:resolve_directory"}));
    for (const auto& g : table->grants) {
        EXPECT_EQ(g.window, "main");
        EXPECT_TRUE(g.local);
    }
    // The catalogue keeps the commands that change a window; they are simply not granted.
    EXPECT_EQ(table->builtin_commands.size(), 12u);
    for (const char* name : {"window:set_title", "window:set_size", "window:hide", "window:close"})
        EXPECT_NE(std::find(table->builtin_commands.begin(), table->builtin_commands.end(), name),
                  table->builtin_commands.end())
            << name;
}

TEST(PermissionTable, GrantsOnlyTheNamedGroupsAndRefusesUnknownOnes) {
    auto catalogue = parse_catalogue(read(kSource / "src/shell/builtin_commands.json"));
    ASSERT_TRUE(catalogue.ok());

    // Only the grant is passed, with no list of windows, so "aux" needs no window of that name.
    // The label is carried straight into the grants.
    auto table = permission_table({"g", "", "aux", true, {"path"}}, *catalogue);
    ASSERT_TRUE(table.ok()) << table.error();
    EXPECT_EQ(grant_names(*table), (std::vector<std::string>{"path:join", "path:basename", "path:resolve_directory"}));
    EXPECT_EQ(table->grants.front().window, "aux");

    // One unknown group refuses the whole table, even though "path" beside it is valid. The result
    // is not a partial set of grants.
    auto unknown = permission_table({"g", "", "main", true, {"path", "tray"}}, *catalogue);
    ASSERT_FALSE(unknown.ok());
    EXPECT_TRUE(contains(unknown.error(), "no built-in command group \"tray\"")) << unknown.error();
}

TEST(IconDecoding, AddsOpaqueAlphaToRgbImages) {
    const fs::path file = fs::path(testing::TempDir()) / "velmora-rgb-icon.png";
    // 0x0043fdff means red 0, green 0x43 = 67 and blue 0xfd = 253, the values checked below. The
    // image is written without alpha, so the 255 found there must come from decode_icon.
    write_png(file, 32, 32, false, 0x0043fdffu);
    auto rgba = decode_icon(file, 32, 32);
    // Removed before the checks, because a failed ASSERT would leave the test with the file still
    // in place.
    fs::remove(file);
    ASSERT_TRUE(rgba.ok()) << rgba.error();
    // 32 x 32 pixels of 4 bytes each make 4096.
    ASSERT_EQ(rgba->size(), 4096u);
    for (std::size_t i = 0; i < rgba->size(); i += 4) {
        ASSERT_EQ((*rgba)[i], 0);
        ASSERT_EQ((*rgba)[i + 1], 67);
        ASSERT_EQ((*rgba)[i + 2], 253);
        ASSERT_EQ((*rgba)[i + 3], 255);
    }
}

// A private copy of the fixture tree (manifest/ beside ui/) to break in one way.
class CompileFixture : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X characters, so it needs a writable string,
        // and the path is taken from it only afterwards.
        std::string pattern = (fs::path(testing::TempDir()) / "velmora-manifest-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Tests change files in this copy, so the shared fixture stays intact for the others.
        fs::copy(kFixture, root_, fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(root_); }

    // The manifest comes from the private copy but the command catalogue from the source tree, so
    // a test can damage the manifest, icons and front end only.
    shell::Result<Compiled> compile_copy() {
        return compile(root_ / "manifest/fixture.json", kSource / "src/shell/builtin_commands.json");
    }

    fs::path root_;
};

TEST_F(CompileFixture, CompilesTheFixture) {
    auto c = compile_copy();
    ASSERT_TRUE(c.ok()) << c.error();
    std::vector<std::string> keys;
    for (const auto& f : c->files) keys.push_back(f.path);
    // The paths start at the front end's root, include files in subfolders and come in sorted
    // order.
    EXPECT_EQ(keys, (std::vector<std::string>{"/app.js", "/data/notes.txt", "/index.html", "/logo.png", "/style.css"}));
    EXPECT_EQ(c->icon_rgba.size(), 4096u);
    EXPECT_EQ(c->permissions.shell_version, "0.1.0");
}

TEST_F(CompileFixture, FailsClearlyWhenAnInputIsMissingOrWrong) {
    struct Case {
        const char* what;
        // Receives the root of the fresh copy and breaks exactly one thing in it.
        std::function<void(const fs::path&)> damage;
        const char* message;
    };
    // The last row writes "{}", which is valid JSON, so it gets past the parser and fails on the
    // first missing key. The error also carries the name of the manifest file.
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
        // The framework has already run SetUp once, so that tree is removed before a new one is
        // made. In the opposite order, root_ would already point at the new tree and the old one
        // would be left behind. The last tree is removed by the framework's own TearDown.
        TearDown();
        SetUp();
        c.damage(root_);
        auto compiled = compile_copy();
        // A compile that succeeds despite the damage ends the test here, before error() is read.
        ASSERT_FALSE(compiled.ok());
        EXPECT_TRUE(contains(compiled.error(), c.message)) << compiled.error();
    }
}

}  // namespace
