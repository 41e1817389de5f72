#include "app/first_paint.h"

#include <algorithm>
#include <string>

#include "app/menu.h"
#include "shell/app.h"
#include "shell/navigation.h"
#include "url/percent_encode.h"

namespace velmora {

namespace {

// A name of application/x-www-form-urlencoded text, decoded as the page's
// URLSearchParams decodes it: "+" is a space, "%XX" a byte.
std::string form_decode(std::string_view text) {
    std::string plus_as_space(text);
    std::replace(plus_as_space.begin(), plus_as_space.end(), '+', ' ');
    std::string out;
    url::detail::percent_decode(plus_as_space, out);
    return out;
}

}  // namespace

bool setup_mode(std::string_view page_url) {
    page_url = page_url.substr(0, page_url.find('#'));
    const auto question = page_url.find('?');
    if (question == std::string_view::npos) return false;
    std::string_view query = page_url.substr(question + 1);
    while (true) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        if (form_decode(pair.substr(0, pair.find('='))) == "setup") return true;
        if (amp == std::string_view::npos) return false;
        query.remove_prefix(amp + 1);
    }
}

std::optional<shell::PageDecision> page_decision(std::string_view page_url, const shell::Invocation& call,
                                                 const shell::CommandReply& reply) {
    if (call.command != "get_server") return std::nullopt;
    const bool saved = reply && reply->is_string() && !reply->get_ref<const std::string&>().empty();
    if (saved && !setup_mode(page_url)) return shell::PageDecision::Leave;
    return shell::PageDecision::Stay;
}

std::optional<shell::PageDecision> on_page_call(shell::App& app, std::string_view page_url,
                                                const shell::Invocation& call, const shell::CommandReply& reply) {
    auto decision = page_decision(page_url, call, reply);
    // The engine refuses a page's move to such a port without a word: the
    // page would say "connecting" for ever. The window says why instead.
    if (decision == shell::PageDecision::Leave && shell::refused_port(reply->get_ref<const std::string&>())) {
        if (shell::Window* window = app.get_window(kMainWindow))
            window->fail_later({shell::LoadFailure::Kind::RefusedPort, reply->get_ref<const std::string&>()});
        return shell::PageDecision::Stay;
    }
    return decision;
}

}  // namespace velmora
