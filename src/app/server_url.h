// The rules a server address must pass before it is stored, and the one
// canonical form it is stored in.
#pragma once

#include <string>
#include <string_view>

#include "shell/result.h"

namespace velmora {

// The example shown in the address messages and as the page's placeholder
// (a test checks that ui/index.html carries the same text).
inline constexpr std::string_view kExampleServerUrl = "https://mail.company.ru";

// Trims, parses by the WHATWG URL Standard and checks the address; gives the
// normalised address, or the Russian message of the first rule it breaks.
shell::Result<std::string> normalize_server_url(std::string_view text);

// Why an address on this port (one the web engine never connects to) cannot
// be the server's web interface.
std::string refused_port_message(int port);

}  // namespace velmora
