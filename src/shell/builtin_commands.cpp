#include "shell/builtin_commands.h"

#include <filesystem>
#include <functional>
#include <map>

namespace shell {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

json size_json(Size s) { return {{"width", s.width}, {"height", s.height}}; }
json position_json(Position p) { return {{"x", p.x}, {"y", p.y}}; }

Result<int> int_arg(const Invocation& call, const char* key) {
    if (!call.args.is_object() || !call.args.contains(key))
        return fail("invalid args `" + std::string(key) + "` for command `" + call.command + "`: missing required key");
    const auto& v = call.args.at(key);
    if (!v.is_number_integer() || v.get<long long>() < 1 || v.get<long long>() > 100000)
        return fail("invalid args `" + std::string(key) + "` for command `" + call.command +
                    "`: expected a positive integer");
    return v.get<int>();
}

using WindowCommand = std::function<CommandReply(Window&, const Invocation&)>;

const std::map<std::string, WindowCommand, std::less<>>& window_commands() {
    static const std::map<std::string, WindowCommand, std::less<>> table = {
        {"window:title", [](Window& w, const Invocation&) -> CommandReply { return json(w.title()); }},
        {"window:inner_size", [](Window& w, const Invocation&) -> CommandReply { return size_json(w.inner_size()); }},
        {"window:outer_size", [](Window& w, const Invocation&) -> CommandReply { return size_json(w.outer_size()); }},
        {"window:inner_position",
         [](Window& w, const Invocation&) -> CommandReply { return position_json(w.inner_position()); }},
        {"window:outer_position",
         [](Window& w, const Invocation&) -> CommandReply { return position_json(w.outer_position()); }},
        {"window:scale_factor", [](Window& w, const Invocation&) -> CommandReply { return json(w.scale_factor()); }},
        {"window:is_maximized", [](Window& w, const Invocation&) -> CommandReply { return json(w.is_maximized()); }},
        {"window:is_minimized", [](Window& w, const Invocation&) -> CommandReply { return json(w.is_minimized()); }},
        {"window:is_fullscreen", [](Window& w, const Invocation&) -> CommandReply { return json(w.is_fullscreen()); }},
        {"window:is_focused", [](Window& w, const Invocation&) -> CommandReply { return json(w.is_focused()); }},
        {"window:is_decorated", [](Window& w, const Invocation&) -> CommandReply { return json(w.is_decorated()); }},
        {"window:is_resizable", [](Window& w, const Invocation&) -> CommandReply { return json(w.is_resizable()); }},
        {"window:is_visible", [](Window& w, const Invocation&) -> CommandReply { return json(w.is_visible()); }},
        {"window:toggle_maximize",
         [](Window& w, const Invocation&) -> CommandReply {
             w.toggle_maximize();
             return json(nullptr);
         }},
        {"window:set_title",
         [](Window& w, const Invocation& call) -> CommandReply {
             auto title = string_arg(call, "title");
             if (!title) return fail(title.error());
             w.set_title(*title);
             return json(nullptr);
         }},
        {"window:set_size",
         [](Window& w, const Invocation& call) -> CommandReply {
             auto width = int_arg(call, "width");
             if (!width) return fail(width.error());
             auto height = int_arg(call, "height");
             if (!height) return fail(height.error());
             w.set_size({*width, *height});
             return json(nullptr);
         }},
        {"window:hide",
         [](Window& w, const Invocation&) -> CommandReply {
             w.hide();
             return json(nullptr);
         }},
        {"window:close",
         [](Window& w, const Invocation&) -> CommandReply {
             w.close();
             return json(nullptr);
         }},
    };
    return table;
}

// Lexical path helpers: they never touch the disk.
std::optional<CommandReply> run_path(App& app, const Invocation& call) {
    const auto& c = call.command;
    if (c == "path:join") {
        if (!call.args.is_object() || !call.args.contains("paths") || !call.args["paths"].is_array())
            return CommandReply(fail("invalid args `paths` for command `path:join`: expected an array of strings"));
        fs::path out;
        for (const auto& p : call.args["paths"]) {
            if (!p.is_string())
                return CommandReply(fail("invalid args `paths` for command `path:join`: expected an array of strings"));
            out /= p.get<std::string>();
        }
        return CommandReply(json(out.lexically_normal().string()));
    }
    if (c == "path:resolve_directory") {
        auto which = string_arg(call, "directory");
        if (!which) return CommandReply(fail(which.error()));
        Result<fs::path> dir = fail("unknown directory: " + *which);
        if (*which == "app_config") dir = app.path().app_config_dir();
        else if (*which == "app_data") dir = app.path().app_data_dir();
        else if (*which == "app_cache") dir = app.path().app_cache_dir();
        else if (*which == "download") dir = app.path().download_dir();
        if (!dir) return CommandReply(fail(dir.error()));
        return CommandReply(json(dir->string()));
    }
    using PathFn = std::function<json(const fs::path&)>;
    static const std::map<std::string, PathFn, std::less<>> unary = {
        {"path:normalize", [](const fs::path& p) { return json(p.lexically_normal().string()); }},
        {"path:dirname", [](const fs::path& p) { return json(p.parent_path().string()); }},
        {"path:basename", [](const fs::path& p) { return json(p.filename().string()); }},
        {"path:extname",
         [](const fs::path& p) {
             auto ext = p.extension().string();
             return json(ext.empty() ? ext : ext.substr(1));
         }},
        {"path:is_absolute", [](const fs::path& p) { return json(p.is_absolute()); }},
    };
    auto it = unary.find(c);
    if (it == unary.end()) return std::nullopt;
    auto path = string_arg(call, "path");
    if (!path) return CommandReply(fail(path.error()));
    return CommandReply(it->second(fs::path(*path)));
}

}  // namespace

std::optional<CommandReply> run_builtin(App& app, const Caller& caller, const Invocation& call) {
    const auto& c = call.command;
    const Manifest& m = app.manifest();
    if (c == "app:name") return CommandReply(json(m.product_name));
    if (c == "app:version") return CommandReply(json(m.version.to_string()));
    if (c == "app:identifier") return CommandReply(json(m.identifier));
    if (c == "app:shell_version") return CommandReply(json(m.permissions.shell_version));

    if (auto it = window_commands().find(c); it != window_commands().end()) {
        Window* window = app.get_window(caller.window_label);
        if (window == nullptr) return CommandReply(fail("window not found: " + caller.window_label));
        return it->second(*window, call);
    }
    return run_path(app, call);
}

}  // namespace shell
