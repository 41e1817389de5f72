// Domain to ASCII. Internal to the url library; the only part of it that
// uses ICU.
//
// https://url.spec.whatwg.org/#idna
#pragma once

#include <string>
#include <string_view>

namespace url::detail {

// https://url.spec.whatwg.org/#concept-domain-to-ascii with beStrict false.
// domain is the percent-decoded host as UTF-8 bytes. Writes the ASCII domain
// to out and gives true, or gives false on failure.
bool domain_to_ascii(std::string_view domain, std::string& out);

}  // namespace url::detail
