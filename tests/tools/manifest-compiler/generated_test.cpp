// The manifest compiled at build time from the fixture: the constant data
// shell::generated_manifest() hands to the shell.
#include <brotli/decode.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "shell/generated_manifest.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFixture = FIXTURE_DIR;

// Gives an empty string when the file cannot be opened, so callers that compare contents have to
// rule that out themselves.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Decodes exactly one complete Brotli stream with nothing after it.
std::optional<std::string> brotli_decode(std::span<const std::uint8_t> in) {
    // The custom deleter frees the decoder on each of the return paths below.
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    std::string out;
    const std::uint8_t* next_in = in.data();
    std::size_t available_in = in.size();
    // next_in and available_in carry over from round to round, while the output buffer starts
    // afresh. A round yields at most 4096 bytes, so a 10000-byte file takes at least three.
    while (true) {
        std::uint8_t buffer[4096];
        std::uint8_t* next_out = buffer;
        std::size_t available_out = sizeof buffer;
        auto result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out,
                                                    nullptr);
        // The decoder moves next_out past what it wrote, so the difference is this round's byte
        // count. It is appended before the result is looked at, because the final round can carry
        // bytes too.
        out.append(reinterpret_cast<const char*>(buffer), next_out - buffer);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) return available_in == 0 ? std::optional(out) : std::nullopt;
        // The whole input was handed over at the start, so a request for more means a cut-off
        // stream. It counts as a failure here, like corrupt data; looping on would never finish.
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
    }
}

TEST(GeneratedManifest, CarriesTheIdentity) {
    const shell::Manifest& m = shell::generated_manifest();
    EXPECT_EQ(m.product_name, "velmora-fixture");
    EXPECT_EQ(m.version.major, 1u);
    EXPECT_EQ(m.version.minor, 2u);
    EXPECT_EQ(m.version.patch, 3u);
    EXPECT_EQ(m.version.pre_release, "rc.1");
    EXPECT_EQ(m.version.build, "build.5");
    EXPECT_EQ(m.version.to_string(), "1.2.3-rc.1+build.5");
    EXPECT_EQ(m.identifier, "ru.velmora.fixture");
    EXPECT_EQ(m.package_name, "fixture-package");
    EXPECT_EQ(m.description, "fixture \"quoted\" \\ — тест…");
    EXPECT_EQ(m.authors, "A. Tester");
    EXPECT_FALSE(m.with_global_api);
}

// The fixture sets the window settings the shell acts on away from their
// defaults, so a setting that is dropped or lands in the wrong field shows here.
TEST(GeneratedManifest, CarriesEveryWindowSetting) {
    const shell::Manifest& m = shell::generated_manifest();
    ASSERT_EQ(m.windows.size(), 1u);
    const shell::WindowConfig& w = m.windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_FALSE(w.create_at_start);
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "Проба — окно…");
    // The fraction shows that sizes are not rounded to whole pixels; 640.5 is exact in binary, so
    // plain equality works.
    EXPECT_EQ(w.width, 640.5);
    EXPECT_EQ(w.height, 480);
    EXPECT_EQ(w.min_width, 320);
    EXPECT_EQ(w.min_height, 240);
    EXPECT_EQ(w.max_width, 1920);
    // The one size limit the fixture leaves out: it must arrive as absent, not as zero or as a
    // copy of max_width.
    EXPECT_EQ(w.max_height, std::nullopt);
    EXPECT_FALSE(w.center);
    EXPECT_FALSE(w.resizable);
    EXPECT_FALSE(w.closable);
    EXPECT_TRUE(w.maximized);
    EXPECT_FALSE(w.visible);
    EXPECT_FALSE(w.focus);
    EXPECT_FALSE(w.decorations);
    EXPECT_TRUE(w.always_on_top);
    EXPECT_FALSE(w.always_on_bottom);
    EXPECT_TRUE(w.skip_taskbar);
    EXPECT_TRUE(w.devtools);
}

TEST(GeneratedManifest, EmbedsEveryFrontEndFileAsOneBrotliStreamOfItsBytes) {
    const shell::Manifest& m = shell::generated_manifest();
    std::vector<std::string> keys;
    for (const auto& f : m.files.files) keys.emplace_back(f.path);
    EXPECT_EQ(keys, (std::vector<std::string>{"/app.js", "/data/notes.txt", "/index.html", "/logo.png", "/style.css"}));

    for (const auto& f : m.files.files) {
        SCOPED_TRACE(f.path);
        // The leading slash has to go: joining an absolute path with / would discard kFixture and
        // look for "/app.js" at the root of the file system.
        const std::string source = read(kFixture / "ui" / std::string(f.path.substr(1)));
        // Keeps a source that could not be read from passing as equal to an empty decoded file.
        ASSERT_FALSE(source.empty());
        auto decoded = brotli_decode(f.brotli);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, source);
    }
    // Compares addresses: find() must return the table's own entry, which is third in the order
    // checked above. Keys match only with their leading slash.
    EXPECT_EQ(m.files.find("/index.html"), &m.files.files[2]);
    EXPECT_EQ(m.files.find("index.html"), nullptr);
}

TEST(GeneratedManifest, HashListHoldsTheSha256OfTheScript) {
    const shell::Manifest& m = shell::generated_manifest();
    ASSERT_EQ(m.files.script_hashes.size(), 1u);
    const std::string_view entry = m.files.script_hashes[0];
    // Two quotes, the 7 characters of "sha256-" and 44 of Base64 for a 32-byte digest: 2 + 7 + 44
    // = 53.
    EXPECT_EQ(entry.size(), 53u);

    const std::string script = read(kFixture / "ui/app.js");
    guint8 digest[32];
    // Goes in as the buffer's capacity and comes back as the number of bytes written, which the
    // Base64 call then uses.
    gsize length = sizeof digest;
    GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sum, reinterpret_cast<const guchar*>(script.data()), static_cast<gssize>(script.size()));
    g_checksum_get_digest(sum, digest, &length);
    g_checksum_free(sum);
    gchar* base64 = g_base64_encode(digest, length);
    // EXPECT lets the test run on after a mismatch, so the string is still freed.
    EXPECT_EQ(entry, "'sha256-" + std::string(base64) + "'");
    g_free(base64);
}

TEST(GeneratedManifest, WindowIconIsThe32x32RgbaPixelsOfTheFirstIcon) {
    const shell::Manifest& m = shell::generated_manifest();
    EXPECT_EQ(m.window_icon.width, 32u);
    EXPECT_EQ(m.window_icon.height, 32u);
    ASSERT_EQ(m.window_icon.rgba.size(), 4096u);
    // The fixture icon is drawn as R = 8x, G = 8y, B = 128, A = 255 - x - 4y:
    // any swap of channels, rows or columns breaks the pattern.
    for (unsigned y = 0; y < 32; ++y)
        for (unsigned x = 0; x < 32; ++x) {
            // Rows from the top, 4 bytes a pixel. For x = 1, y = 2 the offset is (2 * 32 + 1) * 4
            // = 260, and the bytes there must be 8, 16, 128 and 255 - 1 - 8 = 246.
            const std::uint8_t* p = &m.window_icon.rgba[(y * 32 + x) * 4];
            ASSERT_EQ(p[0], 8 * x) << x << "," << y;
            ASSERT_EQ(p[1], 8 * y) << x << "," << y;
            ASSERT_EQ(p[2], 128) << x << "," << y;
            // Never wraps below zero: the far corner, x = y = 31, gives 255 - 31 - 124 = 100.
            ASSERT_EQ(p[3], 255 - x - 4 * y) << x << "," << y;
        }
}

TEST(GeneratedManifest, PermissionTableGrantsExactlyTheDefaultSet) {
    const shell::Manifest& m = shell::generated_manifest();
    std::vector<std::string_view> granted;
    for (const auto& g : m.permissions.grants) {
        granted.push_back(g.command);
        EXPECT_EQ(g.window, "main");
        EXPECT_TRUE(g.local);
    }
    // Compared in order and in full, so an extra grant fails the test just as a lost one does.
    EXPECT_EQ(granted, (std::vector<std::string_view>{"app:name", "app:version", "app:identifier", "window:title",
                                                      "window:inner_size", "path:join", "path:basename",
                                                      "path:resolve_directory"}));
    EXPECT_EQ(m.permissions.shell_version, "0.1.0");
    EXPECT_EQ(m.permissions.builtin_commands.size(), 12u);
    const auto& all = m.permissions.builtin_commands;
    // These four are known to the shell but are absent from the grants above, so a call to one can
    // be told apart from a call to an unknown command.
    for (const char* name : {"window:set_title", "window:set_size", "window:hide", "window:close"})
        EXPECT_NE(std::find(all.begin(), all.end(), name), all.end()) << name;
}

}  // namespace
