#include "manifest_compiler.h"

#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

namespace manifest_compiler {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

template <auto F>
struct Free {
    template <class T>
    void operator()(T* p) const { F(p); }
};

// Validation failures unwind to the public entry points, which hand them on
// as Result errors; nothing thrown here leaves this library.
struct Invalid : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// The parser keeps the last of two equal names in one object silently;
// refuse that instead, since it hides an edit that takes no effect.
json parse_json(std::string_view text) {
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
        return true;
    };
    try {
        return json::parse(text.begin(), text.end(), check);
    } catch (const json::exception& e) {
        throw Invalid(std::string("not valid JSON: ") + e.what());
    }
}

// A JSON object whose keys are exactly `keys`: every one present, no other.
class Object {
public:
    Object(const json& value, std::string path, std::initializer_list<std::string_view> keys)
        : value_(value), path_(std::move(path)) {
        if (!value.is_object()) throw Invalid((path_.empty() ? "the document" : in_quotes(path_)) + " must be an object");
        for (const auto& item : value.items())
            if (std::find(keys.begin(), keys.end(), item.key()) == keys.end())
                throw Invalid("unknown key " + in_quotes(child(item.key())));
        for (auto key : keys)
            if (!value.contains(key)) throw Invalid("missing key " + in_quotes(child(key)));
    }

    std::string child(std::string_view key) const { return path_.empty() ? std::string(key) : path_ + "." + std::string(key); }

    const json& at(std::string_view key) const { return value_.at(key); }

    Object object(std::string_view key, std::initializer_list<std::string_view> keys) const {
        return Object(at(key), child(key), keys);
    }

    const json& array(std::string_view key) const {
        if (!at(key).is_array()) throw Invalid(in_quotes(child(key)) + " must be an array");
        return at(key);
    }

    std::string string(std::string_view key) const {
        if (!at(key).is_string()) throw Invalid(in_quotes(child(key)) + " must be a string");
        return at(key).get<std::string>();
    }

    std::string nonempty_string(std::string_view key) const {
        auto s = string(key);
        if (s.empty()) throw Invalid(in_quotes(child(key)) + " must not be empty");
        return s;
    }

    std::optional<std::string> optional_string(std::string_view key) const {
        if (at(key).is_null()) return std::nullopt;
        if (!at(key).is_string()) throw Invalid(in_quotes(child(key)) + " must be a string or null");
        return at(key).get<std::string>();
    }

    bool boolean(std::string_view key) const {
        if (!at(key).is_boolean()) throw Invalid(in_quotes(child(key)) + " must be true or false");
        return at(key).get<bool>();
    }

    // A size in logical pixels.
    double size(std::string_view key) const {
        const json& v = at(key);
        if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() <= 0)
            throw Invalid(in_quotes(child(key)) + " must be a positive number");
        return v.get<double>();
    }

    std::optional<double> optional_size(std::string_view key) const {
        if (at(key).is_null()) return std::nullopt;
        return size(key);
    }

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
        if (at(key) != expected)
            throw Invalid(in_quotes(child(key)) + " must be " + expected.dump() + ": this shell supports no other value");
    }

private:
    const json& value_;
    std::string path_;
};

void check_semver(const Object& o, std::string_view key, const std::string& text) {
    if (auto v = shell::SemVer::parse(text); !v) throw Invalid(in_quotes(o.child(key)) + ": " + v.error());
}

// Reverse-domain form: at least two dot-separated labels of letters, digits
// and '-'. It names a directory, so nothing else may slip in.
void check_identifier(const Object& o, std::string_view key, const std::string& id) {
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

bool is_lower_name(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

shell::WindowConfig read_window(const json& value, const std::string& path) {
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
    shell::WindowConfig w;
    w.label = o.nonempty_string("label");
    w.create_at_start = o.boolean("createAtStart");
    w.url = o.nonempty_string("url");
    w.title = o.string("title");
    w.width = o.size("width");
    w.height = o.size("height");
    w.min_width = o.optional_size("minWidth");
    w.min_height = o.optional_size("minHeight");
    w.max_width = o.optional_size("maxWidth");
    w.max_height = o.optional_size("maxHeight");
    w.center = o.boolean("center");
    w.resizable = o.boolean("resizable");
    w.maximizable = o.boolean("maximizable");
    w.minimizable = o.boolean("minimizable");
    w.closable = o.boolean("closable");
    w.fullscreen = o.boolean("fullscreen");
    w.maximized = o.boolean("maximized");
    w.visible = o.boolean("visible");
    w.focus = o.boolean("focus");
    w.decorations = o.boolean("decorations");
    w.transparent = o.boolean("transparent");
    w.shadow = o.boolean("shadow");
    w.always_on_top = o.boolean("alwaysOnTop");
    w.always_on_bottom = o.boolean("alwaysOnBottom");
    w.visible_on_all_workspaces = o.boolean("visibleOnAllWorkspaces");
    w.content_protected = o.boolean("contentProtected");
    w.skip_taskbar = o.boolean("skipTaskbar");
    w.drag_drop_enabled = o.boolean("dragDropEnabled");
    w.zoom_hotkeys_enabled = o.boolean("zoomHotkeysEnabled");
    w.devtools = o.boolean("devtools");
    w.incognito = o.boolean("incognito");

    if (w.min_width && *w.min_width > w.width) throw Invalid(in_quotes(o.child("minWidth")) + " is larger than the width");
    if (w.min_height && *w.min_height > w.height) throw Invalid(in_quotes(o.child("minHeight")) + " is larger than the height");
    if (w.max_width && *w.max_width < w.width) throw Invalid(in_quotes(o.child("maxWidth")) + " is smaller than the width");
    if (w.max_height && *w.max_height < w.height) throw Invalid(in_quotes(o.child("maxHeight")) + " is smaller than the height");

    // Settings the shell does not carry: neutral values only.
    for (auto key : {"x", "y", "macWindowButtonPosition", "windowEffects", "backgroundColor", "theme", "parent",
                     "macTabbingGroup", "userAgent", "proxyUrl", "dataDirectory", "dataStoreIdentifier",
                     "backgroundThrottling"})
        o.fixed(key, nullptr);
    o.fixed("keepInsideWorkArea", false);
    o.fixed("focusable", true);
    o.fixed("titleBarStyle", "visible");
    o.fixed("macAcceptFirstMouse", false);
    o.fixed("javascriptEnabled", true);
    o.fixed("macLinkPreviews", true);
    return w;
}

ManifestSource read_manifest(const json& doc) {
    const Object root(doc, "", {"identity", "app", "windows", "build", "icons", "security", "grant"});
    ManifestSource m;

    const Object id =
        root.object("identity", {"productName", "version", "identifier", "packageName", "description", "authors"});
    m.product_name = id.nonempty_string("productName");
    m.version = id.string("version");
    check_semver(id, "version", m.version);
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

    const json& windows = root.array("windows");
    if (windows.empty()) throw Invalid("\"windows\" must list at least one window");
    for (std::size_t i = 0; i < windows.size(); ++i) {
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

    const Object sec =
        root.object("security", {"csp", "devCsp", "freezePrototype", "extraHeaders", "assetProtocol", "isolation"});
    m.security.csp = sec.optional_string("csp");
    m.security.dev_csp = sec.optional_string("devCsp");
    m.security.freeze_prototype = sec.boolean("freezePrototype");
    sec.fixed("extraHeaders", nullptr);
    const Object asset = sec.object("assetProtocol", {"enabled", "scope"});
    m.security.asset_protocol_enabled = asset.boolean("enabled");
    m.security.asset_protocol_scope = asset.strings("scope");
    sec.fixed("isolation", nullptr);

    const Object grant = root.object("grant", {"name", "description", "window", "pages", "defaultSets"});
    m.grant.name = grant.nonempty_string("name");
    m.grant.description = grant.string("description");
    m.grant.window = grant.nonempty_string("window");
    if (std::none_of(m.windows.begin(), m.windows.end(), [&](const auto& w) { return w.label == m.grant.window; }))
        throw Invalid("\"grant.window\": no window is labelled " + in_quotes(m.grant.window));
    // Remote grants would need an address pattern; the application has none.
    grant.fixed("pages", "local");
    m.grant.local = true;
    m.grant.default_sets = grant.strings("defaultSets");
    for (std::size_t i = 0; i < m.grant.default_sets.size(); ++i)
        if (std::count(m.grant.default_sets.begin(), m.grant.default_sets.end(), m.grant.default_sets[i]) > 1)
            throw Invalid("\"grant.defaultSets\" names " + in_quotes(m.grant.default_sets[i]) + " twice");
    return m;
}

Catalogue read_catalogue(const json& doc) {
    const Object root(doc, "", {"shellVersion", "groups"});
    Catalogue c;
    c.shell_version = root.string("shellVersion");
    check_semver(root, "shellVersion", c.shell_version);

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
            if (!command.name.starts_with(prefix) || !is_lower_name(std::string_view(command.name).substr(prefix.size())))
                throw Invalid(in_quotes(cmd.child("name")) + " must be " + in_quotes(prefix + "<lower_case_name>"));
            if (!names.insert(command.name).second) throw Invalid("a second command named " + in_quotes(command.name));
            group.commands.push_back(std::move(command));
        }
        c.groups.push_back(std::move(group));
    }
    return c;
}

template <class F>
auto guarded(F&& f) -> shell::Result<decltype(f())> {
    try {
        return f();
    } catch (const std::exception& e) {
        return shell::fail(e.what());
    }
}

shell::Result<std::string> read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return shell::fail("cannot open " + in_quotes(file.string()));
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) return shell::fail("cannot read " + in_quotes(file.string()));
    return buf.str();
}

// Octal escapes for everything outside printable ASCII: always three digits,
// so a following digit never joins the escape.
std::string cpp_string(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char esc[5] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                           static_cast<char>('0' + (c & 7)), 0};
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string cpp_double(double v) {
    char buf[64];
    auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    std::string s(buf, end);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

std::string cpp_optional(const std::optional<double>& v) { return v ? cpp_double(*v) : "std::nullopt"; }
std::string cpp_optional(const std::optional<std::string>& v) { return v ? cpp_string(*v) : "std::nullopt"; }
std::string cpp_bool(bool b) { return b ? "true" : "false"; }

void append_bytes(std::string& out, std::string_view name, const std::vector<std::uint8_t>& bytes) {
    out += "const std::uint8_t " + std::string(name) + "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += i % 24 == 0 ? "\n    " : " ";
        out += std::to_string(bytes[i]) + ",";
    }
    out += "\n};\n\n";
}

}  // namespace

shell::Result<ManifestSource> parse_manifest(std::string_view json_text) {
    return guarded([&] { return read_manifest(parse_json(json_text)); });
}

shell::Result<Catalogue> parse_catalogue(std::string_view json_text) {
    return guarded([&] { return read_catalogue(parse_json(json_text)); });
}

shell::Result<shell::PermissionTable> permission_table(const GrantSource& grant, const Catalogue& catalogue) {
    shell::PermissionTable table;
    table.shell_version = catalogue.shell_version;
    for (const auto& set : grant.default_sets)
        if (std::none_of(catalogue.groups.begin(), catalogue.groups.end(), [&](const auto& g) { return g.name == set; }))
            return shell::fail("\"grant.defaultSets\": the shell has no built-in command group " + in_quotes(set));
    for (const auto& group : catalogue.groups) {
        bool granted = std::find(grant.default_sets.begin(), grant.default_sets.end(), group.name) != grant.default_sets.end();
        for (const auto& command : group.commands) {
            table.builtin_commands.push_back(command.name);
            if (granted && command.in_default_set) table.grants.push_back({command.name, grant.window, grant.local});
        }
    }
    return table;
}

std::string script_hash(std::string_view bytes) {
    std::unique_ptr<GChecksum, Free<g_checksum_free>> sum(g_checksum_new(G_CHECKSUM_SHA256));
    g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(sum.get(), digest, &length);
    std::unique_ptr<gchar, Free<g_free>> text(g_base64_encode(digest, length));
    return "'sha256-" + std::string(text.get()) + "'";
}

std::vector<std::uint8_t> brotli_compress(std::string_view bytes) {
    // Quality 11, the densest: it runs once per build and only the decoder
    // runs at start-up. Window 22 bits (4 MiB, the encoder's default): larger
    // than any page file, so the window never cuts a back-reference short.
    constexpr int kQuality = 11;
    constexpr int kWindowBits = 22;
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()));
    std::size_t size = out.size();
    // Cannot fail: the buffer has the encoder's own worst-case size.
    BrotliEncoderCompress(kQuality, kWindowBits, BROTLI_MODE_GENERIC, bytes.size(),
                          reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data());
    out.resize(size);
    return out;
}

shell::Result<std::vector<std::uint8_t>> decode_icon(const fs::path& file, std::uint32_t width, std::uint32_t height) {
    if (!fs::is_regular_file(file)) return shell::fail("icon file " + in_quotes(file.string()) + " not found");
    GError* raw_error = nullptr;
    std::unique_ptr<GdkPixbuf, Free<g_object_unref>> pixbuf(gdk_pixbuf_new_from_file(file.c_str(), &raw_error));
    std::unique_ptr<GError, Free<g_error_free>> error(raw_error);
    if (!pixbuf) return shell::fail("cannot decode icon " + in_quotes(file.string()) + ": " + (error ? error->message : "unknown error"));

    const int w = gdk_pixbuf_get_width(pixbuf.get());
    const int h = gdk_pixbuf_get_height(pixbuf.get());
    if (w != static_cast<int>(width) || h != static_cast<int>(height))
        return shell::fail("icon " + in_quotes(file.string()) + " is " + std::to_string(w) + " x " + std::to_string(h) +
                           " pixels; it must be exactly " + std::to_string(width) + " x " + std::to_string(height));
    if (gdk_pixbuf_get_colorspace(pixbuf.get()) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8)
        return shell::fail("icon " + in_quotes(file.string()) + " does not decode to 8-bit RGB");
    if (!gdk_pixbuf_get_has_alpha(pixbuf.get())) pixbuf.reset(gdk_pixbuf_add_alpha(pixbuf.get(), FALSE, 0, 0, 0));
    if (!pixbuf || gdk_pixbuf_get_n_channels(pixbuf.get()) != 4)
        return shell::fail("icon " + in_quotes(file.string()) + " does not decode to RGBA");

    // Rows may be padded: copy each row's pixels only.
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
    const std::size_t stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get()));
    std::vector<std::uint8_t> rgba;
    rgba.reserve(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        rgba.insert(rgba.end(), pixels + y * stride, pixels + y * stride + std::size_t{width} * 4);
    return rgba;
}

shell::Result<Compiled> compile(const fs::path& manifest_path, const fs::path& catalogue_path) {
    Compiled c;

    auto manifest_text = read_file(manifest_path);
    if (!manifest_text) return shell::fail(manifest_text.error());
    auto manifest = parse_manifest(*manifest_text);
    if (!manifest) return shell::fail(manifest_path.string() + ": " + manifest.error());
    c.manifest = std::move(*manifest);

    auto catalogue_text = read_file(catalogue_path);
    if (!catalogue_text) return shell::fail(catalogue_text.error());
    auto catalogue = parse_catalogue(*catalogue_text);
    if (!catalogue) return shell::fail(catalogue_path.string() + ": " + catalogue.error());

    auto table = permission_table(c.manifest.grant, *catalogue);
    if (!table) return shell::fail(manifest_path.string() + ": " + table.error());
    c.permissions = std::move(*table);

    const fs::path base = manifest_path.parent_path();
    const fs::path front_end = base / c.manifest.front_end;
    if (!fs::is_directory(front_end))
        return shell::fail("front-end directory " + in_quotes(front_end.string()) + " (\"build.frontEnd\" of " +
                           manifest_path.string() + ") not found");
    auto files = guarded([&] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(front_end))
            if (entry.is_regular_file()) found.push_back(entry.path());
        return found;
    });
    if (!files) return shell::fail("cannot list the front-end directory " + in_quotes(front_end.string()) + ": " + files.error());

    for (const auto& file : *files) {
        auto bytes = read_file(file);
        if (!bytes) return shell::fail(bytes.error());
        std::string key = "/" + file.lexically_relative(front_end).generic_string();
        if (key == "/app.js") c.script_hashes.push_back(script_hash(*bytes));
        c.files.push_back({std::move(key), brotli_compress(*bytes)});
    }
    std::sort(c.files.begin(), c.files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    if (c.script_hashes.empty())
        return shell::fail("front-end directory " + in_quotes(front_end.string()) + " has no app.js");

    for (const auto& w : c.manifest.windows) {
        const std::string key = w.url.starts_with('/') ? w.url : "/" + w.url;
        if (std::none_of(c.files.begin(), c.files.end(), [&](const auto& f) { return f.path == key; }))
            return shell::fail(manifest_path.string() + ": the page " + in_quotes(w.url) + " of window " + in_quotes(w.label) +
                               " is not a file of " + in_quotes(front_end.string()));
    }

    auto icon = decode_icon(base / c.manifest.icons.front(), kIconSize, kIconSize);
    if (!icon) return shell::fail(icon.error());
    c.icon_rgba = std::move(*icon);
    return c;
}

std::string generate_source(const Compiled& c) {
    const ManifestSource& m = c.manifest;
    std::string out =
        "// Generated by manifest-compiler from the application manifest. Do not edit.\n"
        "#include \"shell/generated_manifest.h\"\n\n"
        "#include <cstdint>\n#include <optional>\n#include <utility>\n\n"
        "namespace {\n\n";

    for (std::size_t i = 0; i < c.files.size(); ++i) {
        out += "// " + c.files[i].path + ", one Brotli stream\n";
        append_bytes(out, "kFile" + std::to_string(i), c.files[i].brotli);
    }
    out += "const shell::EmbeddedFile kFiles[] = {\n";
    for (std::size_t i = 0; i < c.files.size(); ++i)
        out += "    {" + cpp_string(c.files[i].path) + ", kFile" + std::to_string(i) + "},\n";
    out += "};\n\n";
    out += "// " + std::to_string(kIconSize) + " x " + std::to_string(kIconSize) + " RGBA, rows top to bottom\n";
    append_bytes(out, "kIcon", c.icon_rgba);
    out += "}  // namespace\n\n";

    out += "namespace shell {\n\n";
    out += "Result<Manifest> generated_manifest() {\n";
    out += "    Manifest m;\n";
    out += "    m.product_name = " + cpp_string(m.product_name) + ";\n";
    out += "    auto version = SemVer::parse(" + cpp_string(m.version) + ");\n";
    out += "    if (!version) return fail(version.error());\n";
    out += "    m.version = std::move(version.value());\n";
    out += "    m.identifier = " + cpp_string(m.identifier) + ";\n";
    out += "    m.package_name = " + cpp_string(m.package_name) + ";\n";
    out += "    m.description = " + cpp_string(m.description) + ";\n";
    out += "    m.authors = " + cpp_string(m.authors) + ";\n";
    out += "    m.with_global_api = " + cpp_bool(m.with_global_api) + ";\n";

    for (const auto& w : m.windows) {
        out += "    {\n        WindowConfig w;\n";
        auto field = [&](std::string_view name, const std::string& value) {
            out += "        w." + std::string(name) + " = " + value + ";\n";
        };
        field("label", cpp_string(w.label));
        field("create_at_start", cpp_bool(w.create_at_start));
        field("url", cpp_string(w.url));
        field("title", cpp_string(w.title));
        field("width", cpp_double(w.width));
        field("height", cpp_double(w.height));
        field("min_width", cpp_optional(w.min_width));
        field("min_height", cpp_optional(w.min_height));
        field("max_width", cpp_optional(w.max_width));
        field("max_height", cpp_optional(w.max_height));
        field("center", cpp_bool(w.center));
        field("resizable", cpp_bool(w.resizable));
        field("maximizable", cpp_bool(w.maximizable));
        field("minimizable", cpp_bool(w.minimizable));
        field("closable", cpp_bool(w.closable));
        field("fullscreen", cpp_bool(w.fullscreen));
        field("maximized", cpp_bool(w.maximized));
        field("visible", cpp_bool(w.visible));
        field("focus", cpp_bool(w.focus));
        field("decorations", cpp_bool(w.decorations));
        field("transparent", cpp_bool(w.transparent));
        field("shadow", cpp_bool(w.shadow));
        field("always_on_top", cpp_bool(w.always_on_top));
        field("always_on_bottom", cpp_bool(w.always_on_bottom));
        field("visible_on_all_workspaces", cpp_bool(w.visible_on_all_workspaces));
        field("content_protected", cpp_bool(w.content_protected));
        field("skip_taskbar", cpp_bool(w.skip_taskbar));
        field("drag_drop_enabled", cpp_bool(w.drag_drop_enabled));
        field("zoom_hotkeys_enabled", cpp_bool(w.zoom_hotkeys_enabled));
        field("devtools", cpp_bool(w.devtools));
        field("incognito", cpp_bool(w.incognito));
        out += "        m.windows.push_back(std::move(w));\n    }\n";
    }

    out += "    m.security.csp = " + cpp_optional(m.security.csp) + ";\n";
    out += "    m.security.dev_csp = " + cpp_optional(m.security.dev_csp) + ";\n";
    out += "    m.security.freeze_prototype = " + cpp_bool(m.security.freeze_prototype) + ";\n";
    out += "    m.security.asset_protocol_enabled = " + cpp_bool(m.security.asset_protocol_enabled) + ";\n";
    out += "    m.security.asset_protocol_scope = {";
    for (const auto& s : m.security.asset_protocol_scope) out += cpp_string(s) + ", ";
    out += "};\n";

    out += "    m.permissions.grants = {\n";
    for (const auto& g : c.permissions.grants)
        out += "        {" + cpp_string(g.command) + ", " + cpp_string(g.window) + ", " + cpp_bool(g.local) + "},\n";
    out += "    };\n";
    out += "    m.permissions.shell_version = " + cpp_string(c.permissions.shell_version) + ";\n";
    out += "    m.permissions.builtin_commands = {\n";
    for (const auto& name : c.permissions.builtin_commands) out += "        " + cpp_string(name) + ",\n";
    out += "    };\n";

    out += "    m.files.files = kFiles;\n";
    out += "    m.files.script_hashes = {";
    for (const auto& h : c.script_hashes) out += cpp_string(h) + ", ";
    out += "};\n";
    out += "    m.window_icon = Icon{" + std::to_string(kIconSize) + ", " + std::to_string(kIconSize) + ", kIcon};\n";
    out += "    return m;\n}\n\n}  // namespace shell\n";
    return out;
}

}  // namespace manifest_compiler
