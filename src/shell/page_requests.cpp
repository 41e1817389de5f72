/*
 * Reduces an address to its origin, "null" when it doesn't parse.
 */
#include "shell/page_requests.h"

#include "url/url.h"

namespace shell {

std::string origin_of(std::string_view url) {
    auto parsed = url::parse(url);
    return parsed ? parsed->origin() : "null";
}

}  // namespace shell
