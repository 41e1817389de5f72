/*
 * Turns the manifest and catalogue JSON texts into checked plain structs. Each public entry point
 * parses the text with duplicate keys refused, then hands the document to a reader that walks it
 * through Object views. A view fixes the key set of one JSON object and knows its path, so a
 * failed check can name the exact spot, as in "windows[0].width". The first failed check throws
 * and abandons the whole read; guarded() turns that into a Result error, so a caller gets a
 * complete struct or one message. Views only refer to the parsed document, while the structs own
 * copies of what they take from it.
 */
#include "schema.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "support.h"

namespace manifest_compiler {

using json = nlohmann::json;

namespace {

// Validation failures unwind to the public entry points, which hand them on
// as Result errors.
struct Invalid : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The parser keeps the last of two equal names in one object silently;
// refuse that instead, since it hides an edit that takes no effect.
json parse_json(std::string_view text) {
    // A stack with one key set per object still open. Nested objects get their own set, so
    // {"a":{"a":1}} passes while {"a":1,"a":2} is refused. Arrays need no entry: keys occur only
    // inside objects, so the top set belongs to the innermost one.
    std::vector<std::set<std::string>> seen;
    auto check = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) {
            seen.emplace_back();
        } else if (event == json::parse_event_t::object_end) {
            seen.pop_back();
        } else if (event == json::parse_event_t::key) {
            const auto& key = parsed.get_ref<const std::string&>();
            if (!seen.back().insert(key).second) throw Invalid("duplicate key " + in_quotes(key));
        }
        // True keeps the value just parsed; false would make the parser drop it from the document.
        return true;
    };
    try {
        return json::parse(text.begin(), text.end(), check);
    } catch (const json::exception& e) {
        // Only the library's own errors are reworded here. Invalid does not derive from
        // json::exception, so a duplicate key thrown from the callback passes through with its
        // message intact.
        throw Invalid(std::string("not valid JSON: ") + e.what());
    }
}

// A JSON object whose keys are exactly `keys`: every one present, no other.
class Object {
public:
    // Keeps a reference to `value`, so the document must outlive the view. Unknown keys are looked
    // for before missing ones, so a misspelled key is reported as written rather than as the
    // absence of the right one. The body has to use path_, since `path` has already been moved
    // from.
    Object(const json& value, std::string path, std::initializer_list<std::string_view> keys)
        : value_(value), path_(std::move(path)) {
        if (!value.is_object()) throw Invalid((path_.empty() ? "the document" : in_quotes(path_)) + " must be an object");
        for (const auto& item : value.items())
            if (std::find(keys.begin(), keys.end(), item.key()) == keys.end())
                throw Invalid("unknown key " + in_quotes(child(item.key())));
        for (auto key : keys)
            if (!value.contains(key)) throw Invalid("missing key " + in_quotes(child(key)));
    }

    // The path as messages show it. The root view has an empty path and adds no dot: "identity" at
    // the root, then "identity.version" one level down.
    std::string child(std::string_view key) const { return path_.empty() ? std::string(key) : path_ + "." + std::string(key); }

    // The constructor has established that the listed keys exist. Asking for a key left out of
    // that list makes the library throw, so a key read by a reader must also be in its view's
    // list.
    const json& at(std::string_view key) const { return value_.at(key); }

    // The nested view refers into the document, not to this view, and so does not depend on this
    // one staying alive.
    Object object(std::string_view key, std::initializer_list<std::string_view> keys) const {
        return Object(at(key), child(key), keys);
    }

    const json& array(std::string_view key) const {
        if (!at(key).is_array()) throw Invalid(in_quotes(child(key)) + " must be an array");
        return at(key);
    }

    // The type is tested before get() because the library's own type error would not name the
    // key's path. The other typed readers follow the same order.
    std::string string(std::string_view key) const {
        if (!at(key).is_string()) throw Invalid(in_quotes(child(key)) + " must be a string");
        return at(key).get<std::string>();
    }

    std::string nonempty_string(std::string_view key) const {
        auto s = string(key);
        if (s.empty()) throw Invalid(in_quotes(child(key)) + " must not be empty");
        return s;
    }

    bool boolean(std::string_view key) const {
        if (!at(key).is_boolean()) throw Invalid(in_quotes(child(key)) + " must be true or false");
        return at(key).get<bool>();
    }

    // A size in logical pixels.
    double size(std::string_view key) const {
        const json& v = at(key);
        // Integers and fractions both count as numbers; zero is refused along with negatives. The
        // is_number test must come first, since get<double>() throws on other types.
        if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() <= 0)
            throw Invalid(in_quotes(child(key)) + " must be a positive number");
        return v.get<double>();
    }

    // Null means no limit. The key itself must still be present, so leaving a limit out is a
    // visible choice in the manifest.
    std::optional<double> optional_size(std::string_view key) const {
        if (at(key).is_null()) return std::nullopt;
        return size(key);
    }

    // An empty array is accepted and gives an empty vector; a caller that needs at least one entry
    // checks that itself, as is done for "icons". Errors name the element, for instance
    // "icons[2]".
    std::vector<std::string> strings(std::string_view key) const {
        std::vector<std::string> out;
        const json& list = array(key);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!list[i].is_string() || list[i].get_ref<const std::string&>().empty())
                throw Invalid(in_quotes(child(key) + "[" + std::to_string(i) + "]") + " must be a non-empty string");
            out.push_back(list[i].get<std::string>());
        }
        return out;
    }

    // A setting this shell has no use for: it is spelled out so the manifest
    // states every setting, but only its neutral value is accepted, since any
    // other value would be silently ignored.
    void fixed(std::string_view key, const json& expected) const {
        // JSON equality compares types too, so null does not pass for false, nor 0 for false.
        if (at(key) != expected)
            throw Invalid(in_quotes(child(key)) + " must be " + expected.dump() + ": this shell supports no other value");
    }

private:
    const json& value_;
    std::string path_;
};

// The parser's own message is kept and prefixed with the key's path.
shell::SemVer semver(const Object& o, std::string_view key) {
    auto v = shell::SemVer::parse(o.string(key));
    if (!v) throw Invalid(in_quotes(o.child(key)) + ": " + v.error());
    return std::move(v).value();
}

// Reverse-domain form: at least two dot-separated labels of letters, digits
// and '-'. It names a directory, so nothing else may slip in.
void check_identifier(const Object& o, std::string_view key, const std::string& id) {
    // Walks the labels from dot to dot. "org.example.app" has dots at 3 and 11, giving three
    // labels, and passes; "app" has one label and fails. "org..app" and "org." fail on an empty
    // label: in the latter, start reaches the end of the string, where substr still yields an
    // empty view. A bad label clears `ok`, which ends the loop. The character ranges are spelled
    // out so the result does not depend on the locale.
    bool ok = !id.empty();
    std::size_t labels = 0;
    std::size_t start = 0;
    while (ok) {
        std::size_t dot = id.find('.', start);
        std::string_view label = std::string_view(id).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        ok = !label.empty() && std::all_of(label.begin(), label.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        });
        ++labels;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (!ok || labels < 2)
        throw Invalid(in_quotes(o.child(key)) + " must be a reverse-domain identifier such as \"org.example.app\"");
}

// Digits, '-' and ':' are refused as well as upper case. Because ':' cannot occur, it can separate
// group from command in the catalogue.
bool is_lower_name(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

// Reads one element of "windows". Each key in the list below is either copied into the result or
// pinned with fixed(). Keep it so when adding a key: one that is only listed would be accepted
// with any value and have no effect.
WindowSource read_window(const json& value, const std::string& path) {
    const Object o(value, path,
                   {"label",
                    "createAtStart",
                    "url",
                    "title",
                    "width",
                    "height",
                    "minWidth",
                    "minHeight",
                    "maxWidth",
                    "maxHeight",
                    "x",
                    "y",
                    "center",
                    "keepInsideWorkArea",
                    "resizable",
                    "maximizable",
                    "minimizable",
                    "closable",
                    "fullscreen",
                    "maximized",
                    "visible",
                    "focus",
                    "focusable",
                    "decorations",
                    "titleBarStyle",
                    "macWindowButtonPosition",
                    "transparent",
                    "shadow",
                    "windowEffects",
                    "backgroundColor",
                    "theme",
                    "alwaysOnTop",
                    "alwaysOnBottom",
                    "visibleOnAllWorkspaces",
                    "contentProtected",
                    "skipTaskbar",
                    "parent",
                    "macTabbingGroup",
                    "macAcceptFirstMouse",
                    "dragDropEnabled",
                    "zoomHotkeysEnabled",
                    "devtools",
                    "userAgent",
                    "incognito",
                    "javascriptEnabled",
                    "macLinkPreviews",
                    "proxyUrl",
                    "dataDirectory",
                    "dataStoreIdentifier",
                    "backgroundThrottling"});
    WindowSource w;
    w.label = o.nonempty_string("label");
    w.create_at_start = o.boolean("createAtStart");
    w.url = o.nonempty_string("url");
    // Unlike the label and the URL, the title may be empty.
    w.title = o.string("title");
    w.width = o.size("width");
    w.height = o.size("height");
    w.min_width = o.optional_size("minWidth");
    w.min_height = o.optional_size("minHeight");
    w.max_width = o.optional_size("maxWidth");
    w.max_height = o.optional_size("maxHeight");
    w.center = o.boolean("center");
    w.resizable = o.boolean("resizable");
    w.closable = o.boolean("closable");
    w.maximized = o.boolean("maximized");
    w.visible = o.boolean("visible");
    w.focus = o.boolean("focus");
    w.decorations = o.boolean("decorations");
    w.always_on_top = o.boolean("alwaysOnTop");
    w.always_on_bottom = o.boolean("alwaysOnBottom");
    w.skip_taskbar = o.boolean("skipTaskbar");
    w.devtools = o.boolean("devtools");

    // Equality is allowed: with a width of 800, a minWidth of 800 passes and 801 fails. Limits are
    // compared with the initial size, not with each other, but min <= width <= max already rules
    // out a minimum above the maximum.
    if (w.min_width && *w.min_width > w.width) throw Invalid(in_quotes(o.child("minWidth")) + " is larger than the width");
    if (w.min_height && *w.min_height > w.height) throw Invalid(in_quotes(o.child("minHeight")) + " is larger than the height");
    if (w.max_width && *w.max_width < w.width) throw Invalid(in_quotes(o.child("maxWidth")) + " is smaller than the width");
    if (w.max_height && *w.max_height < w.height) throw Invalid(in_quotes(o.child("maxHeight")) + " is smaller than the height");

    // Settings the shell does not act on: neutral values only.
    for (auto key : {"x", "y", "macWindowButtonPosition", "windowEffects", "backgroundColor", "theme", "parent",
                     "macTabbingGroup", "userAgent", "proxyUrl", "dataDirectory", "dataStoreIdentifier",
                     "backgroundThrottling"})
        o.fixed(key, nullptr);
    for (auto key : {"maximizable", "minimizable", "focusable", "shadow", "dragDropEnabled", "javascriptEnabled",
                     "macLinkPreviews"})
        o.fixed(key, true);
    for (auto key : {"keepInsideWorkArea", "fullscreen", "transparent", "visibleOnAllWorkspaces", "contentProtected",
                     "macAcceptFirstMouse", "zoomHotkeysEnabled", "incognito"})
        o.fixed(key, false);
    o.fixed("titleBarStyle", "visible");
    return w;
}

// Page security beyond what the shell enforces on its own: nothing is
// configurable, so every key holds its neutral value.
void read_security(const Object& root) {
    // Nothing is returned or stored: this function only throws or lets the read go on.
    const Object sec =
        root.object("security", {"csp", "devCsp", "freezePrototype", "extraHeaders", "assetProtocol", "isolation"});
    for (auto key : {"csp", "devCsp", "extraHeaders", "isolation"}) sec.fixed(key, nullptr);
    sec.fixed("freezePrototype", false);
    const Object asset = sec.object("assetProtocol", {"enabled", "scope"});
    asset.fixed("enabled", false);
    // Only an empty list passes; a single entry is enough to be refused.
    asset.fixed("scope", json::array());
}

ManifestSource read_manifest(const json& doc) {
    const Object root(doc, "", {"identity", "app", "windows", "build", "icons", "security", "grant"});
    ManifestSource m;

    const Object id =
        root.object("identity", {"productName", "version", "identifier", "packageName", "description", "authors"});
    m.product_name = id.nonempty_string("productName");
    m.version = semver(id, "version");
    // Read with string() rather than nonempty_string(), because check_identifier refuses an empty
    // value itself and explains the expected form.
    m.identifier = id.string("identifier");
    check_identifier(id, "identifier", m.identifier);
    m.package_name = id.nonempty_string("packageName");
    m.description = id.string("description");
    m.authors = id.string("authors");

    const Object app = root.object(
        "app", {"globalApiObject", "macPrivateApi", "identifierAsToolkitAppId", "trayIcon", "directoryOverride"});
    m.with_global_api = app.boolean("globalApiObject");
    app.fixed("macPrivateApi", false);
    app.fixed("identifierAsToolkitAppId", false);
    app.fixed("trayIcon", nullptr);
    app.fixed("directoryOverride", nullptr);

    // The windows must be read before the grant, whose "window" is looked up among their labels.
    const json& windows = root.array("windows");
    if (windows.empty()) throw Invalid("\"windows\" must list at least one window");
    for (std::size_t i = 0; i < windows.size(); ++i) {
        // The label is compared with those of the windows already stored, so the error points at
        // the later of two equal labels.
        auto w = read_window(windows[i], "windows[" + std::to_string(i) + "]");
        for (const auto& other : m.windows)
            if (other.label == w.label)
                throw Invalid("\"windows[" + std::to_string(i) + "].label\": a second window labelled " + in_quotes(w.label));
        m.windows.push_back(std::move(w));
    }

    const Object build = root.object("build", {"frontEnd", "devServerUrl"});
    m.front_end = build.nonempty_string("frontEnd");
    build.fixed("devServerUrl", nullptr);

    m.icons = root.strings("icons");
    if (m.icons.empty()) throw Invalid("\"icons\" must list at least the window icon");

    read_security(root);

    const Object grant = root.object("grant", {"name", "description", "window", "pages", "defaultSets"});
    m.grant.name = grant.nonempty_string("name");
    m.grant.description = grant.string("description");
    m.grant.window = grant.nonempty_string("window");
    // Exact, case-sensitive match against the labels collected above.
    if (std::none_of(m.windows.begin(), m.windows.end(), [&](const auto& w) { return w.label == m.grant.window; }))
        throw Invalid("\"grant.window\": no window is labelled " + in_quotes(m.grant.window));
    // Remote grants would need an address pattern; the application has none.
    grant.fixed("pages", "local");
    m.grant.local = true;
    m.grant.default_sets = grant.strings("defaultSets");
    // The count includes the entry itself, so a unique name gives 1. Only repeats are caught here;
    // whether a named group exists depends on the catalogue, which this function does not see.
    for (std::size_t i = 0; i < m.grant.default_sets.size(); ++i)
        if (std::count(m.grant.default_sets.begin(), m.grant.default_sets.end(), m.grant.default_sets[i]) > 1)
            throw Invalid("\"grant.defaultSets\" names " + in_quotes(m.grant.default_sets[i]) + " twice");
    return m;
}

Catalogue read_catalogue(const json& doc) {
    const Object root(doc, "", {"shellVersion", "groups"});
    Catalogue c;
    // Parsed and printed again, so a malformed version is refused here even though the struct
    // holds it as a string.
    c.shell_version = semver(root, "shellVersion").to_string();

    // One set for group and command names across the whole catalogue. The two kinds cannot clash,
    // since a command name contains ':' and a group name cannot.
    std::set<std::string> names;
    const json& groups = root.array("groups");
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const Object g(groups[i], "groups[" + std::to_string(i) + "]", {"name", "commands"});
        CatalogueGroup group;
        group.name = g.string("name");
        if (!is_lower_name(group.name)) throw Invalid(in_quotes(g.child("name")) + " must be lower case letters and '_'");
        if (!names.insert(group.name).second) throw Invalid("a second group named " + in_quotes(group.name));
        const json& commands = g.array("commands");
        for (std::size_t k = 0; k < commands.size(); ++k) {
            const Object cmd(commands[k], g.child("commands") + "[" + std::to_string(k) + "]", {"name", "default"});
            CatalogueCommand command{cmd.string("name"), cmd.boolean("default")};
            const std::string prefix = group.name + ":";
            // For a group "window" the prefix is "window:", 7 characters, so "window:set_title"
            // leaves "set_title" to check, while "window:" leaves nothing and fails. starts_with
            // must be tested first: substr would throw on a name shorter than the prefix.
            if (!command.name.starts_with(prefix) || !is_lower_name(std::string_view(command.name).substr(prefix.size())))
                throw Invalid(in_quotes(cmd.child("name")) + " must be " + in_quotes(prefix + "<lower_case_name>"));
            if (!names.insert(command.name).second) throw Invalid("a second command named " + in_quotes(command.name));
            group.commands.push_back(std::move(command));
        }
        c.groups.push_back(std::move(group));
    }
    return c;
}

}  // namespace

shell::Result<ManifestSource> parse_manifest(std::string_view json_text) {
    // Parsing happens inside the lambda so that syntax errors are caught as well as failed checks.
    // The parsed document is a temporary that lives until read_manifest returns, which is as long
    // as the views need it.
    return guarded([&] { return read_manifest(parse_json(json_text)); });
}

shell::Result<Catalogue> parse_catalogue(std::string_view json_text) {
    return guarded([&] { return read_catalogue(parse_json(json_text)); });
}

}  // namespace manifest_compiler
