// Single sign-on with the desktop's Kerberos ticket (HTTP Negotiate, RFC
// 4559): which servers the engine may answer without asking.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace shell {
class App;
}

namespace velmora {

// The origins to trust with the user's ticket beyond the engine's own rule
// (every https server): none, unless the saved server is on plain http and
// the company lists it (`listed`, serialised origins). Then the saved
// server's, and with it the https servers the company lists: once any origin
// is named, the engine trusts only those named, and a login that the server
// hands on to a company's https sign-in server must keep working. Over plain
// http the ticket's answer could be read on the way, so only the company
// decides that, never the user's own settings.
std::vector<std::string> negotiate_trusted_origins(const std::vector<std::string>& listed,
                                                   const std::optional<std::string>& server_url);

// The same for the running app: its settings and the company's file, read
// as it starts (a server saved later counts from the next start).
std::vector<std::string> negotiate_origins(const shell::App& app);

}  // namespace velmora
