// The host parser. Internal to the url library.
//
// https://url.spec.whatwg.org/#host-parsing
#pragma once

#include <string>
#include <string_view>

#include "url/url.h"

namespace url::detail {

// https://url.spec.whatwg.org/#concept-host-parser
// Writes the host, serialised (https://url.spec.whatwg.org/#concept-host-serializer),
// to out and gives its kind, or HostKind::None on failure. is_opaque is true
// for URLs that are not special.
//
// NOTE: a host is kept as its serialisation plus its kind; every use of a
// host in the parser and the API reads it serialised.
HostKind parse_host(std::string_view input, bool is_opaque, std::string& out);

}  // namespace url::detail
