#include "shell/handler_scripts.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "shell/logins.h"

namespace shell {

// The scripts, compiled in from handler_page.js and handler_world.js.
extern const std::string_view handler_page_js;
extern const std::string_view handler_world_js;

namespace {

// A call is a scheme, a template and a base URL: anything much longer is
// not a page's registration.
constexpr std::size_t kLongestCall = 16 * 1024;

std::string script_for(std::string_view function, std::string_view origin) {
    return "(" + std::string(function) + ")(" + nlohmann::json(origin).dump() + ", " +
           nlohmann::json(kHandlerEvent).dump() + ");";
}

}  // namespace

HandlerScripts::Change HandlerScripts::keep(const std::string& origin) {
    if (origin == origin_) return {};
    Change change;
    change.remove = std::exchange(installed_, false);
    origin_ = origin;
    if (origin.empty()) return change;
    // Top documents only: a frame never gets the method. The pattern takes
    // no port, so both scripts leave documents of the host's other ports alone.
    std::string pattern = login_page_pattern(origin);
    if (pattern.empty()) return change;
    change.add.push_back(PageScript{std::string(kPageWorld), pattern, script_for(handler_page_js, origin)});
    change.add.push_back(PageScript{std::string(kHandlerWorld), pattern, script_for(handler_world_js, origin)});
    installed_ = true;
    return change;
}

std::optional<RegistrationCall> parse_registration_call(std::string_view json) {
    if (json.size() > kLongestCall) return std::nullopt;
    const auto object = nlohmann::json::parse(json, nullptr, false);
    if (!object.is_object()) return std::nullopt;
    RegistrationCall call;
    for (auto [name, field] : {std::pair{"scheme", &call.scheme}, {"url", &call.url}, {"base", &call.base_url}}) {
        const auto found = object.find(name);
        if (found == object.end() || !found->is_string()) return std::nullopt;
        *field = found->get<std::string>();
    }
    return call;
}

std::optional<HandlerRegistration> registration_to_offer(const RegistrationCall& call,
                                                         std::string_view committed_origin,
                                                         std::string_view offer_origin,
                                                         const std::vector<std::string>& schemes) {
    // The template must lie on the document's own origin, and that is the
    // committed document's as the window knows it, not as the script says.
    if (offer_origin.empty() || committed_origin != offer_origin) return std::nullopt;
    HandlerRegistration registration =
        normalize_protocol_handler(call.scheme, call.url, call.base_url, committed_origin);
    if (registration.outcome != HandlerRegistration::Outcome::Accepted) return std::nullopt;
    // Other schemes HTML lets a page ask for are the program's to ignore.
    if (std::find(schemes.begin(), schemes.end(), registration.scheme) == schemes.end()) return std::nullopt;
    return registration;
}

void RegistrationInput::user_input(Clock::time_point now) { last_ = now; }

bool RegistrationInput::take(Clock::time_point now) {
    if (!last_ || now < *last_ || now - *last_ > kFresh) return false;
    last_.reset();
    return true;
}

}  // namespace shell
