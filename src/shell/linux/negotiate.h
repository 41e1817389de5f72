// HTTP Negotiate (RFC 4559) beyond https: the engine's network library
// offers the user's Kerberos ticket over plain http only to the origins its
// process environment names, and once it names any, over https only to
// those as well.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The variable the network library reads once, as it starts.
inline constexpr const char* kNegotiateTrustVariable = "SOUP_GSSAPI_TRUSTED_URIS";

// The variable's value naming `origins` after what it held (`existing`, as
// the user's environment gave it): a comma-separated list.
std::string negotiate_trust_value(std::optional<std::string_view> existing, const std::vector<std::string>& origins);

// Names `origins` in this process's environment, which the engine's network
// process inherits; before that process starts. Nothing for none.
void trust_negotiate(const std::vector<std::string>& origins);

}  // namespace shell
