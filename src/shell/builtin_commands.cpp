/*
 * Answers a command by its name: run_builtin handles the application queries from the manifest,
 * sends names that begin with "window:" to run_window and leaves the rest to run_path. An empty
 * optional means that the name was not recognised, while a recognised command that fails still
 * gives a CommandReply, holding the error. Arguments are checked before a window is changed, so a
 * refused call leaves it as it was.
 */
#include "shell/builtin_commands.h"

#include <filesystem>

namespace shell {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

Result<int> size_arg(const Invocation& call, const char* key) {
    auto invalid = [&](const char* why) {
        return fail("invalid args `" + std::string(key) + "` for command `" + call.command + "`: " + why);
    };
    if (!call.args.contains(key)) return invalid("missing required key");
    const auto& v = call.args.at(key);
    // The type test comes first because get throws on a string or an object. The range is tested
    // as long long before the narrowing to int, so 4294967297 is refused and not read as 1.
    if (!v.is_number_integer() || v.get<long long>() < 1 || v.get<long long>() > 100000)
        return invalid("expected a positive integer");
    return v.get<int>();
}

// Queries return their value at once; the changes run on to the shared null at the end, which
// reports success without a value.
std::optional<CommandReply> run_window(Window& w, const Invocation& call) {
    const auto& c = call.command;
    if (c == "window:title") return CommandReply(json(w.title()));
    if (c == "window:inner_size") {
        const Size s = w.inner_size();
        return CommandReply(json{{"width", s.width}, {"height", s.height}});
    }
    if (c == "window:set_title") {
        auto title = string_arg(call, "title");
        if (!title) return CommandReply(fail(title.error()));
        w.set_title(*title);
    } else if (c == "window:set_size") {
        // Both sizes are read before either is used: width 800 with height 0 gives an error and no
        // half-done resize.
        auto width = size_arg(call, "width");
        if (!width) return CommandReply(fail(width.error()));
        auto height = size_arg(call, "height");
        if (!height) return CommandReply(fail(height.error()));
        w.set_size({*width, *height});
    } else if (c == "window:hide") {
        w.hide();
    } else if (c == "window:close") {
        w.close();
    } else {
        return std::nullopt;
    }
    return CommandReply(json(nullptr));
}

// Lexical path helpers: they never touch the disk.
std::optional<CommandReply> run_path(const PathResolver& paths, const Invocation& call) {
    const auto& c = call.command;
    if (c == "path:join") {
        // Hides the resolver parameter of the same name inside this block.
        const auto paths = call.args.find("paths");
        fs::path out;
        bool strings = paths != call.args.end() && paths->is_array();
        // Stops at the first element that is not a string. An empty array passes and gives an
        // empty path.
        for (std::size_t i = 0; strings && i < paths->size(); ++i) {
            strings = (*paths)[i].is_string();
            // An absolute element replaces what was joined so far: on POSIX, "a" then "/b" gives
            // "/b".
            if (strings) out /= (*paths)[i].get<std::string>();
        }
        if (!strings) return CommandReply(fail("invalid args `paths` for command `path:join`: expected an array of strings"));
        // "a", "..", "b" joins to "a/../b" and comes out as "b".
        return CommandReply(json(out.lexically_normal().string()));
    }
    if (c == "path:basename") {
        auto path = string_arg(call, "path");
        if (!path) return CommandReply(fail(path.error()));
        return CommandReply(json(fs::path(*path).filename().string()));
    }
    if (c == "path:resolve_directory") {
        auto which = string_arg(call, "directory");
        if (!which) return CommandReply(fail(which.error()));
        // Starts as the error, so a name that matches no branch keeps it and leaves through the
        // same check as a resolver's failure.
        Result<fs::path> dir = fail("unknown directory: " + *which);
        if (*which == "app_config") dir = paths.app_config_dir();
        else if (*which == "app_data") dir = paths.app_data_dir();
        else if (*which == "app_cache") dir = paths.app_cache_dir();
        else if (*which == "download") dir = paths.download_dir();
        if (!dir) return CommandReply(fail(dir.error()));
        return CommandReply(json(dir->string()));
    }
    return std::nullopt;
}

}  // namespace

std::optional<CommandReply> run_builtin(const BuiltinContext& context, const Invocation& call) {
    const auto& c = call.command;
    const Manifest& m = context.manifest;
    if (c == "app:name") return CommandReply(json(m.product_name));
    if (c == "app:version") return CommandReply(json(m.version.to_string()));
    if (c == "app:identifier") return CommandReply(json(m.identifier));

    if (c.starts_with("window:")) {
        // Only window commands need a window; the others run without one.
        if (context.window == nullptr) return CommandReply(fail("window not found"));
        return run_window(*context.window, call);
    }
    return run_path(context.paths, call);
}

}  // namespace shell
