#include "shell/protocol_handlers.h"

#include <algorithm>
#include <array>

#include "url/url.h"

namespace shell {

namespace {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return out;
}

// "web+" followed by one or more ASCII lower alphas.
bool is_web_plus_scheme(std::string_view scheme) {
    if (!scheme.starts_with("web+") || scheme.size() == 4) return false;
    return std::all_of(scheme.begin() + 4, scheme.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; });
}

}  // namespace

bool is_safelisted_scheme(std::string_view scheme) {
    static constexpr std::array<std::string_view, 24> kSafelisted = {
        "bitcoin", "ftp",  "ftps", "geo",  "im",    "irc",  "ircs", "magnet",      "mailto", "matrix",
        "mms",     "news", "nntp", "openpgp4fpr", "sftp", "sip", "sms", "smsto", "ssh", "tel",
        "urn",     "webcal", "wtai", "xmpp"};
    return std::find(kSafelisted.begin(), kSafelisted.end(), scheme) != kSafelisted.end();
}

HandlerRegistration normalize_protocol_handler(std::string_view scheme, std::string_view url,
                                               std::string_view base_url, std::string_view document_origin) {
    using Outcome = HandlerRegistration::Outcome;
    // 1. "Set scheme to scheme, converted to ASCII lowercase."
    HandlerRegistration result{Outcome::SecurityError, ascii_lower(scheme), {}};
    // 2. "If scheme neither is a safelisted scheme nor is a string starting with
    //    "web+" followed by one or more ASCII lower alphas, then throw a SecurityError."
    if (!is_safelisted_scheme(result.scheme) && !is_web_plus_scheme(result.scheme)) return result;
    // 3. "If url does not contain "%s", then throw a SyntaxError."
    result.outcome = Outcome::SyntaxError;
    if (url.find("%s") == std::string_view::npos) return result;
    // 4-5. "Let urlRecord be the result of encoding-parsing a URL given url,
    //    relative to environment. If urlRecord is failure, then throw a SyntaxError."
    const auto record = url::parse(url, base_url);
    if (!record) return result;
    // 6. "If urlRecord's scheme is not an HTTP(S) scheme or urlRecord's origin is
    //    not same origin with environment's origin, then throw a SecurityError."
    result.outcome = Outcome::SecurityError;
    if (record->scheme() != "http" && record->scheme() != "https") return result;
    if (document_origin == "null" || record->origin() != document_origin) return result;
    result.outcome = Outcome::Accepted;
    result.url_template = record->href();
    return result;
}

std::optional<std::string> handler_target(std::string_view url_template, std::string_view uri) {
    const auto parsed = url::parse(uri);
    if (!parsed) return std::nullopt;
    const std::size_t at = url_template.find("%s");
    if (at == std::string_view::npos) return std::nullopt;
    std::string address(url_template.substr(0, at));
    address += url::percent_encode_component(parsed->href());
    address += url_template.substr(at + 2);
    const auto result = url::parse(address);
    if (!result) return std::nullopt;
    return result->href();
}

}  // namespace shell
