// libFuzzer target over the URL parser and normalize_server_url.
//
// Beyond crashes and sanitizer reports it checks the standard's round trip:
// parsing a URL's serialisation gives the same serialisation, and a
// normalised server address normalises to itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/server_url.h"
#include "url/url.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view input, std::string_view detail) {
    std::fprintf(stderr, "%s\n  input:  %.*s\n  detail: %.*s\n", what, static_cast<int>(input.size()), input.data(),
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// Bases that lead the parser through the relative, file and opaque states.
const url::Url* bases() {
    static const url::Url kBases[] = {
        *url::parse("https://user:pw@example.com:8080/a/b/c?q=1#frag"),
        *url::parse("file:///C:/dir/file.txt"),
        *url::parse("file://server/share/x"),
        *url::parse("non-special://host/p/q?x"),
        *url::parse("sc:opaque?q"),
    };
    return kBases;
}
constexpr int kBaseCount = 5;

void check(const url::Url& url, std::string_view input) {
    const std::string href = url.href();
    for (char ch : href) {
        // Spaces may stay in an opaque path; everything else is encoded.
        if (static_cast<unsigned char>(ch) >= 0x7F || static_cast<unsigned char>(ch) < 0x20) {
            fail("serialisation is not printable ASCII", input, href);
        }
    }
    const std::optional<url::Url> again = url::parse(href);
    if (!again) fail("serialisation does not parse", input, href);
    if (again->href() != href) fail("serialisation does not round-trip", input, href + " -> " + again->href());
    // The getters must agree with the serialisation they are cut from.
    if (href.rfind(url.protocol(), 0) != 0) fail("protocol is not a prefix of href", input, href);
    if (href.find(url.pathname()) == std::string::npos) fail("pathname not in href", input, href);
    (void)url.origin();
    (void)url.host();
    (void)url.search();
    (void)url.hash();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (const std::optional<url::Url> url = url::parse(input)) check(*url, input);
    for (int i = 0; i < kBaseCount; ++i) {
        if (const std::optional<url::Url> url = url::parse(input, &bases()[i])) check(*url, input);
    }

    const shell::Result<std::string> normalized = velmora::normalize_server_url(input);
    if (normalized) {
        const shell::Result<std::string> again = velmora::normalize_server_url(normalized.value());
        if (!again) fail("normalised address is refused", input, normalized.value() + " -> " + again.error());
        if (again.value() != normalized.value()) {
            fail("normalised address changes", input, normalized.value() + " -> " + again.value());
        }
    }
    return 0;
}
