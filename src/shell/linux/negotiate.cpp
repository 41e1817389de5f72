#include "shell/linux/negotiate.h"

#include <glib.h>

namespace shell {

std::string negotiate_trust_value(std::optional<std::string_view> existing, const std::vector<std::string>& origins) {
    std::string value(existing.value_or(""));
    for (const std::string& origin : origins) {
        // A comma separates the entries: an origin never holds one, but a
        // value that did would name something else.
        if (origin.empty() || origin.find(',') != std::string::npos) continue;
        if (!value.empty()) value += ',';
        value += origin;
    }
    return value;
}

void trust_negotiate(const std::vector<std::string>& origins) {
    if (origins.empty()) return;
    const char* existing = g_getenv(kNegotiateTrustVariable);
    const std::string value = negotiate_trust_value(
        existing != nullptr ? std::optional<std::string_view>(existing) : std::nullopt, origins);
    g_setenv(kNegotiateTrustVariable, value.c_str(), TRUE);
}

}  // namespace shell
