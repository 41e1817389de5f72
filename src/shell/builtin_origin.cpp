#include "shell/builtin_origin.h"

#include <brotli/decode.h>
#include <glib.h>

#include <memory>

namespace shell {

std::string builtin_origin() {
    return std::string(kBuiltinScheme) + "://" + std::string(kBuiltinHost);
}

std::string builtin_url(std::string_view path) {
    std::string url = builtin_origin();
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

struct UriUnref {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriUnref>;

UriPtr parse_uri(std::string_view url) {
    return UriPtr(g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_ENCODED, nullptr));
}

}  // namespace

bool is_builtin_document(std::string_view url) {
    UriPtr uri = parse_uri(url);
    if (!uri) return false;
    const char* host = g_uri_get_host(uri.get());
    return g_uri_get_scheme(uri.get()) == kBuiltinScheme && host != nullptr && host == kBuiltinHost &&
           g_uri_get_port(uri.get()) == -1 && g_uri_get_userinfo(uri.get()) == nullptr;
}

std::string builtin_document_path(std::string_view url) {
    UriPtr uri = parse_uri(url);
    const char* path = uri ? g_uri_get_path(uri.get()) : nullptr;
    return path != nullptr && *path != '\0' ? path : "/";
}

bool may_navigate_to(bool from_builtin_document, std::string_view target) {
    return from_builtin_document || !is_builtin_document(target) || target.find('#') == std::string_view::npos;
}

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
    if (path.empty() || path == "/") path = "/index.html";
    const EmbeddedFile* file = files.find(path);
    if (file == nullptr) return std::nullopt;

    std::string body;
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return std::nullopt;
    const std::uint8_t* next_in = file->brotli.data();
    size_t avail_in = file->brotli.size();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::uint8_t chunk[16384];
        std::uint8_t* next_out = chunk;
        size_t avail_out = sizeof chunk;
        result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        body.append(reinterpret_cast<const char*>(chunk), sizeof chunk - avail_out);
    }
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return ServedFile{std::string(content_type_for(path)), std::move(body)};
}

}  // namespace shell
