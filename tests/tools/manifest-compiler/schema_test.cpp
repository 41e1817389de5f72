// Reading and checking the manifest and the catalogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "schema.h"
#include "test_files.h"

namespace {

using json = nlohmann::json;
using namespace manifest_compiler;
using namespace manifest_compiler_test;

// The expected values are those of the application's real manifest, not of the fixture, so
// changing a setting there means changing it here too.
TEST(ManifestValidation, AcceptsTheApplicationManifest) {
    auto m = parse_manifest(read(kSource / "manifest/velmora.json"));
    ASSERT_TRUE(m.ok()) << m.error();

    EXPECT_EQ(m->product_name, "velmora");
    EXPECT_EQ(m->version.to_string(), "0.2.0");
    EXPECT_EQ(m->identifier, "ru.velmora.desktop");
    EXPECT_EQ(m->package_name, "ostrevan-desktop");
    EXPECT_EQ(m->description, "velmora desktop client (GTK 3 / WebKitGTK 4.1)");
    EXPECT_EQ(m->authors, "");
    EXPECT_TRUE(m->with_global_api);

    // An ASSERT, because the next line indexes the list and would read past its end if it were
    // empty.
    ASSERT_EQ(m->windows.size(), 1u);
    const WindowSource& w = m->windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_TRUE(w.create_at_start);
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "velmora");
    EXPECT_EQ(w.width, 1180);
    EXPECT_EQ(w.height, 800);
    EXPECT_EQ(w.min_width, 900);
    EXPECT_EQ(w.min_height, 600);
    // The maximum sizes are tested as unset, while the minimum ones above hold numbers.
    EXPECT_FALSE(w.max_width);
    EXPECT_FALSE(w.max_height);
    EXPECT_TRUE(w.center);
    EXPECT_TRUE(w.resizable && w.closable);
    EXPECT_FALSE(w.maximized);
    EXPECT_TRUE(w.visible && w.focus && w.decorations);
    EXPECT_FALSE(w.always_on_top || w.always_on_bottom || w.skip_taskbar || w.devtools);

    // Paths come back as the manifest writes them; parsing does not resolve them against the
    // manifest's directory.
    EXPECT_EQ(m->front_end, "../ui");
    EXPECT_EQ(m->icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                  "icons/icon.icns", "icons/icon.ico"}));

    EXPECT_EQ(m->grant.window, "main");
    EXPECT_TRUE(m->grant.local);
    EXPECT_EQ(m->grant.default_sets, (std::vector<std::string>{"app", "window", "path"}));
}

// Sets `pointer` of the fixture to `value` (or takes the key out) and expects
// the manifest refused with a message holding `message`.
void expect_refused(const json& base, const std::string& pointer, const json& value, bool remove,
                    const std::string& message) {
    // The ASSERT below returns from this helper only, so the caller's loop goes on to its next
    // case; the trace tells which pointer failed.
    SCOPED_TRACE(pointer);
    // Each case changes a copy of its own, so one change never reaches the next case.
    json doc = base;
    const json::json_pointer ptr(pointer);
    // Erasing goes through the parent object, and at() throws if that parent is missing.
    // Assignment through operator[] creates an absent key instead, which is how the unknown-key
    // cases get their key in.
    if (remove)
        doc.at(ptr.parent_pointer()).erase(ptr.back());
    else
        doc[ptr] = value;
    auto m = parse_manifest(doc.dump());
    ASSERT_FALSE(m.ok());
    EXPECT_TRUE(contains(m.error(), message)) << m.error();
}

json fixture() {
    json base = json::parse(read(kFixture / "manifest/fixture.json"));
    // The untouched document has to pass, or a refusal later could have a cause other than the
    // case's change. It is dumped and parsed again just as expect_refused does. EXPECT is used
    // because ASSERT cannot return from a function that has a result.
    EXPECT_TRUE(parse_manifest(base.dump()).ok());
    return base;
}

TEST(ManifestValidation, RefusesBadValuesNamingTheKey) {
    struct Case {
        const char* pointer;
        json value;  // null with remove = true: the key is taken out
        // A flag of its own is needed because null is also a value that a key can be set to.
        bool remove;
        const char* message;
    };
    // Each entry breaks one rule. "0.02.0" has its three parts but fails on the leading zero, and
    // a minWidth of 5000 is a valid number refused only for exceeding the window's width.
    // json{"app", "app"} builds a two-element array, not an object, so it reaches the check for
    // repeats.
    const Case cases[] = {
        {"/identity/version", "0.2", false, "\"identity.version\": \"0.2\" is not a semantic version"},
        {"/identity/version", "0.02.0", false, "\"identity.version\": \"0.02.0\" is not a semantic version"},
        {"/identity/version", 2, false, "\"identity.version\" must be a string"},
        {"/extra", true, false, "unknown key \"extra\""},
        {"/identity/name", "x", false, "unknown key \"identity.name\""},
        {"/windows/0/minWidht", 900, false, "unknown key \"windows[0].minWidht\""},
        {"/security/assetProtocol/paths", json::array(), false, "unknown key \"security.assetProtocol.paths\""},
        {"/windows/0/title", nullptr, true, "missing key \"windows[0].title\""},
        {"/windows/0/shadow", nullptr, true, "missing key \"windows[0].shadow\""},
        {"/grant", nullptr, true, "missing key \"grant\""},
        {"/windows/0/width", "1180", false, "\"windows[0].width\" must be a positive number"},
        {"/windows/0/minHeight", 0, false, "\"windows[0].minHeight\" must be a positive number"},
        {"/windows/0/minWidth", 5000, false, "\"windows[0].minWidth\" is larger than the width"},
        {"/windows/0/resizable", 1, false, "\"windows[0].resizable\" must be true or false"},
        {"/windows", json::array(), false, "\"windows\" must list at least one window"},
        {"/identity/identifier", "ru/velmora", false, "\"identity.identifier\" must be a reverse-domain identifier"},
        {"/icons", json::array(), false, "\"icons\" must list at least the window icon"},
        {"/grant/window", "other", false, "\"grant.window\": no window is labelled \"other\""},
        {"/grant/defaultSets", json{"app", "app"}, false, "\"grant.defaultSets\" names \"app\" twice"},
    };
    const json base = fixture();
    for (const auto& c : cases) expect_refused(base, c.pointer, c.value, c.remove, c.message);
}

// "/windows/0/x" -> "windows[0].x", the way messages name a key.
std::string key_name(const std::string& pointer) {
    std::string name;
    // Starts at 1 to skip the leading slash. For "/windows/0/x" the tokens start at 1, 9 and 11
    // and give "windows", then "[0]", then ".x"; start then becomes 13, past the size of 12, and
    // the loop ends.
    for (std::size_t start = 1; start <= pointer.size();) {
        // The last token has no slash after it, so find() gives npos. Without the clamp to the
        // size, end + 1 would wrap round to 0 and the loop would start over.
        const std::size_t end = std::min(pointer.find('/', start), pointer.size());
        const std::string token = pointer.substr(start, end - start);
        // A token of digits alone is taken for an array index, so an object key made of digits
        // would be shown in brackets too.
        if (token.find_first_not_of("0123456789") == std::string::npos)
            name += "[" + token + "]";
        else
            name += (name.empty() ? "" : ".") + token;
        start = end + 1;
    }
    return name;
}

// A value other than `neutral` of the kind a user would write there.
json other_than(const json& neutral) {
    // Booleans, arrays and strings get another value of the same type, so the refusal cannot rest
    // on a wrong type alone.
    if (neutral.is_boolean()) return !neutral.get<bool>();
    if (neutral.is_array()) return json{"/home/*"};
    if (neutral.is_string()) return "other";
    // What is left, such as a null neutral value, gets a string.
    return "set";
}

// Settings the shell does not act on accept their neutral value (the one the
// fixture holds) and nothing else, and the error names the setting.
TEST(ManifestValidation, RefusesEveryOtherValueOfAFixedSetting) {
    // Every pointer must exist in the fixture, because its neutral value is looked up there. A
    // setting the shell starts to act on has to leave this list, as its other values are then no
    // longer refused.
    const char* const fixed[] = {
        "/app/macPrivateApi", "/app/identifierAsToolkitAppId", "/app/trayIcon", "/app/directoryOverride",
        "/build/devServerUrl",
        // window settings the shell does not act on
        "/windows/0/maximizable", "/windows/0/minimizable", "/windows/0/fullscreen", "/windows/0/transparent",
        "/windows/0/shadow", "/windows/0/visibleOnAllWorkspaces", "/windows/0/contentProtected",
        "/windows/0/dragDropEnabled", "/windows/0/zoomHotkeysEnabled", "/windows/0/incognito",
        // window settings of other platforms or that no window here needs
        "/windows/0/x", "/windows/0/y", "/windows/0/keepInsideWorkArea", "/windows/0/focusable",
        "/windows/0/titleBarStyle", "/windows/0/macWindowButtonPosition", "/windows/0/windowEffects",
        "/windows/0/backgroundColor", "/windows/0/theme", "/windows/0/parent", "/windows/0/macTabbingGroup",
        "/windows/0/macAcceptFirstMouse", "/windows/0/userAgent", "/windows/0/javascriptEnabled",
        "/windows/0/macLinkPreviews", "/windows/0/proxyUrl", "/windows/0/dataDirectory",
        "/windows/0/dataStoreIdentifier", "/windows/0/backgroundThrottling",
        // the whole security block
        "/security/csp", "/security/devCsp", "/security/freezePrototype", "/security/extraHeaders",
        "/security/assetProtocol/enabled", "/security/assetProtocol/scope", "/security/isolation",
        "/grant/pages",
    };
    const json base = fixture();
    for (const std::string pointer : fixed) {
        // at() throws for a key the fixture lacks, so a misspelt pointer fails the test instead of
        // passing as an unknown key. The reference stays valid because expect_refused changes only
        // its copy.
        const json& neutral = base.at(json::json_pointer(pointer));
        expect_refused(base, pointer, other_than(neutral), false,
                       "\"" + key_name(pointer) + "\" must be " + neutral.dump() + ": this shell supports no other value");
    }
}

TEST(ManifestValidation, RefusesMalformedJsonAndRepeatedKeys) {
    // The text stops right after a colon, so the reader itself fails before any key is checked.
    auto broken = parse_manifest("{\"identity\": ");
    ASSERT_FALSE(broken.ok());
    EXPECT_TRUE(contains(broken.error(), "not valid JSON")) << broken.error();

    // The repeat has to be made in the text, since a parsed JSON object holds a key only once.
    std::string text = read(kFixture / "manifest/fixture.json");
    // Replacing zero characters inserts, giving "width": 100, "width": 640.5. If the fixture no
    // longer holds that exact text, find() returns npos and replace() throws.
    text.replace(text.find("\"width\": 640.5"), 0, "\"width\": 100, ");
    auto repeated = parse_manifest(text);
    ASSERT_FALSE(repeated.ok());
    EXPECT_TRUE(contains(repeated.error(), "duplicate key \"width\"")) << repeated.error();
}

TEST(Catalogue, RefusesMalformedEntries) {
    const json base = json::parse(read(kCatalogue));
    // The real catalogue must pass unchanged, so that each refusal below comes from the one value
    // set.
    ASSERT_TRUE(parse_catalogue(base.dump()).ok());
    struct Case {
        const char* pointer;
        json value;
        const char* message;
    };
    // A command's name must carry its group's prefix: "window:title" is well formed but refused
    // inside the "app" group. In the window group the same name is refused as a repeat. The scope
    // case adds a key where the others overwrite one.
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
        // This ASSERT stands in the test body, so the first entry wrongly accepted ends the whole
        // test and the later cases do not run.
        ASSERT_FALSE(catalogue.ok());
        EXPECT_TRUE(contains(catalogue.error(), c.message)) << catalogue.error();
    }
}

}  // namespace
