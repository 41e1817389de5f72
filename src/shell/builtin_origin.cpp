/*
 * Builds and recognises addresses of the built-in origin and answers requests for them from the
 * embedded file table. For a request, the address is parsed and compared part by part, its path is
 * looked up, and the Brotli data found is unpacked into a new string, with a content type chosen
 * by extension. A foreign address, a missing file and a failed decompression all end in the same
 * 404.
 */
#include "shell/builtin_origin.h"

#include <brotli/decode.h>

#include <memory>

#include "url/url.h"

namespace shell {

std::string builtin_origin() {
    return std::string(kBuiltinScheme) + "://" + std::string(kBuiltinHost);
}

std::string builtin_url(std::string_view path) {
    std::string url = builtin_origin();
    // Keeps exactly one slash after the host when `path` has one or none: "index.html" and
    // "/index.html" give the same address.
    if (path.empty() || path.front() != '/') url += '/';
    url += path;
    return url;
}

bool has_builtin_origin_prefix(std::string_view url) {
    const std::string host(kBuiltinHost);
    return url.starts_with(std::string(kBuiltinScheme) + "://") || url.starts_with("http://" + host) ||
           url.starts_with("https://" + host);
}

namespace {

// The parsed address when it names the built-in origin exactly.
std::optional<url::Url> parse_builtin(std::string_view url) {
    auto parsed = url::parse(url);
    // Our scheme is not special: its host is kept as written (no case folding)
    // and no port is implied, so equality of the parts is the whole test.
    if (!parsed || parsed->scheme() != kBuiltinScheme || parsed->hostname() != kBuiltinHost ||
        parsed->port_number() || !parsed->username().empty() || !parsed->password().empty())
        return std::nullopt;
    return parsed;
}

}  // namespace

bool is_builtin_document(std::string_view url) { return parse_builtin(url).has_value(); }

// A foreign address gives "/" as well, so the result alone does not show that the address is ours;
// serve_builtin_request tests that first.
std::string builtin_document_path(std::string_view url) {
    auto parsed = parse_builtin(url);
    if (!parsed || parsed->pathname().empty()) return "/";
    return std::string(parsed->pathname());
}

// Extensions are compared with their case, so "/logo.PNG" gets the general binary type.
std::string_view content_type_for(std::string_view path) {
    auto ends = [&](std::string_view ext) { return path.ends_with(ext); };
    if (ends(".html") || ends(".htm")) return "text/html";
    if (ends(".js") || ends(".mjs")) return "text/javascript";
    if (ends(".css")) return "text/css";
    if (ends(".png")) return "image/png";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".json")) return "application/json";
    if (ends(".ico")) return "image/vnd.microsoft.icon";
    return "application/octet-stream";
}

std::optional<ServedFile> serve_embedded(const EmbeddedFiles& files, std::string_view path) {
    // Replaced before the lookup and the content type, so that "/" is also served as text/html.
    if (path.empty() || path == "/") path = "/index.html";
    const EmbeddedFile* file = files.find(path);
    if (file == nullptr) return std::nullopt;

    std::string body;
    struct DecoderDestroy {
        void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
    };
    std::unique_ptr<BrotliDecoderState, DecoderDestroy> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state) return std::nullopt;
    const std::uint8_t* next_in = file->brotli.data();
    size_t avail_in = file->brotli.size();
    // Set only so that the loop is entered; the decoder's own result decides from then on.
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::uint8_t chunk[16384];
        std::uint8_t* next_out = chunk;
        size_t avail_out = sizeof chunk;
        // The decoder moves next_in and avail_in forward, so each pass goes on where the last one
        // stopped, while the output buffer starts afresh. 40000 bytes take three passes: 16384,
        // 16384 and 7232.
        result = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        body.append(reinterpret_cast<const char*>(chunk), sizeof chunk - avail_out);
    }
    // The whole input was offered at once, so a request for more means that the data is cut short;
    // the partial body is dropped.
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return ServedFile{std::string(content_type_for(path)), std::move(body)};
}

BuiltinResponse serve_builtin_request(const EmbeddedFiles& files, std::string_view url) {
    std::optional<ServedFile> file;
    // The temporary path lives until the call returns, and ServedFile owns its strings, so nothing
    // is left pointing at it.
    if (is_builtin_document(url)) file = serve_embedded(files, builtin_document_path(url));
    if (!file) return {404, {"text/plain", "Not Found"}};
    return {200, std::move(*file)};
}

}  // namespace shell
