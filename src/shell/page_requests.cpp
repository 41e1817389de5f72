#include "shell/page_requests.h"

#include "url/url.h"

namespace shell {

std::string origin_of(std::string_view url) {
    auto parsed = url::parse(url);
    return parsed ? parsed->origin() : "null";
}

std::optional<std::string> external_link_target(std::string_view url) {
    auto parsed = url::parse(url);
    if (!parsed) return std::nullopt;
    const std::string_view scheme = parsed->scheme();
    // A mailto address without a recipient still opens a blank message;
    // anything else (file, javascript, data, our own scheme…) never leaves the app.
    if (scheme != "http" && scheme != "https" && scheme != "mailto") return std::nullopt;
    return parsed->href();
}

}  // namespace shell
