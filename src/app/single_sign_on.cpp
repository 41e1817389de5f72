/*
 * Gathers the company's list and the saved address from the running app, and leaves the decision
 * to a function of those two values alone.
 */
#include "app/single_sign_on.h"

#include <algorithm>

#include "app/commands.h"
#include "app/config.h"
#include "shell/app.h"
#include "shell/page_requests.h"

namespace velmora {

std::vector<std::string> negotiate_trusted_origins(const std::vector<std::string>& listed,
                                                   const std::optional<std::string>& server_url) {
    if (!server_url) return {};
    const std::string server = shell::origin_of(*server_url);
    // The listed entry must equal the serialised origin character for character; a trailing slash
    // is enough to miss.
    if (!server.starts_with("http://") || std::find(listed.begin(), listed.end(), server) == listed.end()) return {};
    std::vector<std::string> trusted{server};
    // Other plain http entries are dropped, and the server, itself http, cannot be added twice.
    for (const std::string& origin : listed)
        if (origin.starts_with("https://")) trusted.push_back(origin);
    return trusted;
}

std::vector<std::string> negotiate_origins(const shell::App& app) {
    return negotiate_trusted_origins(read_negotiate_servers([&app] { return app.path().app_system_config_dirs(); }),
                                     app_settings(app).server_url);
}

}  // namespace velmora
