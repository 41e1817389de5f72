// The host parser and its parts. Internal to the url library.
#pragma once

#include <string>
#include <string_view>

#include "url/url.h"

namespace url::detail {

// The host parser: writes the serialised host to out and gives its kind, or
// HostKind::None on failure. is_opaque is true for non-special URLs.
HostKind parse_host(std::string_view input, bool is_opaque, std::string& out);

}  // namespace url::detail
