/*
 * Builds the whole Compiled value in one pass, stopping at the first error. The manifest and
 * catalogue are parsed first, then combined into the permission table; only then are the page
 * files and the icon read, from paths the manifest gives.
 */
#include "compiler.h"

#include <algorithm>

#include "support.h"

namespace manifest_compiler {

namespace fs = std::filesystem;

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

    // Paths in the manifest are relative to its own directory, not to the working directory; an
    // absolute path replaces base when joined.
    const fs::path base = manifest_path.parent_path();
    const fs::path front_end_dir = base / c.manifest.front_end;
    if (!fs::is_directory(front_end_dir))
        return shell::fail("front-end directory " + in_quotes(front_end_dir.string()) + " (\"build.frontEnd\" of " +
                           manifest_path.string() + ") not found");
    auto front_end = read_front_end(front_end_dir);
    if (!front_end) return shell::fail(front_end.error());
    c.front_end = std::move(*front_end);

    const auto& files = c.front_end.files;
    for (const auto& w : c.manifest.windows) {
        // Both "index.html" and "/index.html" look up the key "/index.html". The match is exact,
        // so a url with a query or fragment is not found under the plain file's key.
        const std::string key = w.url.starts_with('/') ? w.url : "/" + w.url;
        if (std::none_of(files.begin(), files.end(), [&](const auto& f) { return f.path == key; }))
            return shell::fail(manifest_path.string() + ": the page " + in_quotes(w.url) + " of window " + in_quotes(w.label) +
                               " is not a file of " + in_quotes(front_end_dir.string()));
    }

    // Only the first icon is used, and front() needs a non-empty list, so the manifest has to name
    // at least one by this point.
    auto icon = decode_icon(base / c.manifest.icons.front(), kIconSize, kIconSize);
    if (!icon) return shell::fail(icon.error());
    c.icon_rgba = std::move(*icon);
    return c;
}

}  // namespace manifest_compiler
