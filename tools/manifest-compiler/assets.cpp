/*
 * Turns the front-end page files and the window icon into the in-memory form the compiled manifest
 * holds. read_front_end walks a directory and passes each file through read_file and
 * brotli_compress, hashing /app.js from its uncompressed bytes on the way. decode_icon works apart
 * from that path and gives tightly packed RGBA pixels. Failures to read or decode come back as
 * shell::Result errors that name the file or directory concerned.
 */
#include "assets.h"

#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "support.h"

namespace manifest_compiler {

namespace fs = std::filesystem;

namespace {

// Turns a C release function into a unique_ptr deleter. F is part of the type, so nothing is
// stored, and unique_ptr calls it only for a non-null pointer.
template <auto F>
struct Free {
    template <class T>
    void operator()(T* p) const { F(p); }
};

}  // namespace

shell::Result<std::string> read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return shell::fail("cannot open " + in_quotes(file.string()));
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) return shell::fail("cannot read " + in_quotes(file.string()));
    return buf.str();
}

std::string script_hash(std::string_view bytes) {
    std::unique_ptr<GChecksum, Free<g_checksum_free>> sum(g_checksum_new(G_CHECKSUM_SHA256));
    g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(sum.get(), digest, &length);
    // The 32 digest bytes become 44 Base64 characters; the single quotes around the result belong
    // to the Content Security Policy hash syntax.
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
    // Holds the buffer's capacity going into the encoder and the compressed length coming out,
    // which the resize below then cuts to.
    std::size_t size = out.size();
    // Cannot fail: the buffer has the encoder's own worst-case size.
    BrotliEncoderCompress(kQuality, kWindowBits, BROTLI_MODE_GENERIC, bytes.size(),
                          reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data());
    out.resize(size);
    return out;
}

shell::Result<FrontEnd> read_front_end(const fs::path& dir) {
    auto files = guarded([&] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.is_regular_file()) found.push_back(entry.path());
        return found;
    });
    if (!files) return shell::fail("cannot list the front-end directory " + in_quotes(dir.string()) + ": " + files.error());

    FrontEnd front_end;
    for (const auto& file : *files) {
        auto bytes = read_file(file);
        if (!bytes) return shell::fail(bytes.error());
        // With dir "ui", the file "ui/css/a.css" gets the key "/css/a.css"; generic_string keeps
        // the separators as forward slashes.
        std::string key = "/" + file.lexically_relative(dir).generic_string();
        // Must come before the push_back below, which moves key away. Only the top-level app.js
        // matches, not "/js/app.js".
        if (key == "/app.js") front_end.script_hashes.push_back(script_hash(*bytes));
        front_end.files.push_back({std::move(key), brotli_compress(*bytes)});
    }
    // Directory iteration order is unspecified, so sorting gives the same result for the same
    // files on each run.
    std::sort(front_end.files.begin(), front_end.files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    if (front_end.script_hashes.empty())
        return shell::fail("front-end directory " + in_quotes(dir.string()) + " has no app.js");
    return front_end;
}

shell::Result<std::vector<std::uint8_t>> decode_icon(const fs::path& file, std::uint32_t width, std::uint32_t height) {
    if (!fs::is_regular_file(file)) return shell::fail("icon file " + in_quotes(file.string()) + " not found");
    GError* raw_error = nullptr;
    std::unique_ptr<GdkPixbuf, Free<g_object_unref>> pixbuf(gdk_pixbuf_new_from_file(file.c_str(), &raw_error));
    // Takes ownership of the GError, so the early return below frees it; after a successful load
    // it is null.
    std::unique_ptr<GError, Free<g_error_free>> error(raw_error);
    if (!pixbuf) return shell::fail("cannot decode icon " + in_quotes(file.string()) + ": " + (error ? error->message : "unknown error"));

    const int w = gdk_pixbuf_get_width(pixbuf.get());
    const int h = gdk_pixbuf_get_height(pixbuf.get());
    if (w != static_cast<int>(width) || h != static_cast<int>(height))
        return shell::fail("icon " + in_quotes(file.string()) + " is " + std::to_string(w) + " x " + std::to_string(h) +
                           " pixels; it must be exactly " + std::to_string(width) + " x " + std::to_string(height));
    if (gdk_pixbuf_get_colorspace(pixbuf.get()) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8)
        return shell::fail("icon " + in_quotes(file.string()) + " does not decode to 8-bit RGB");
    // An opaque image gains an alpha channel of 255; FALSE means no colour is made transparent.
    // The new pixbuf is built before reset releases the old one, and a failed allocation leaves
    // null, which the next check catches.
    if (!gdk_pixbuf_get_has_alpha(pixbuf.get())) pixbuf.reset(gdk_pixbuf_add_alpha(pixbuf.get(), FALSE, 0, 0, 0));
    if (!pixbuf || gdk_pixbuf_get_n_channels(pixbuf.get()) != 4)
        return shell::fail("icon " + in_quotes(file.string()) + " does not decode to RGBA");

    // Rows may be padded: copy each row's pixels only.
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
    const std::size_t stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get()));
    std::vector<std::uint8_t> rgba;
    rgba.reserve(std::size_t{width} * height * 4);
    // For a 32-pixel width each row gives 128 bytes, whatever the stride. Copying height * stride
    // bytes at once would carry the padding along and could run past the end, since gdk-pixbuf may
    // leave the last row unpadded.
    for (std::uint32_t y = 0; y < height; ++y)
        rgba.insert(rgba.end(), pixels + y * stride, pixels + y * stride + std::size_t{width} * 4);
    return rgba;
}

}  // namespace manifest_compiler
