// A page of the server offering to handle links of a scheme for the user
// (HTML's navigator.registerProtocolHandler(), which the engine lacks): the
// scripts that give the server's top documents the call, and what of such a
// call reaches the program.
//
// The call is the page's, in the page's own world: a small script there
// gives the page the method, with the exceptions HTML says, and hands each
// call on as a DOM event. A script in a world of its own (which no script of
// the page can reach) passes it to the window with its document's token, as
// the login script does. The window believes none of it: the committed
// document's origin, the user's input in that window and the parameters are
// all checked again here.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/page_script.h"
#include "shell/protocol_handlers.h"

namespace shell {

// The isolated world that passes calls on, and its message handler's name
// (the script names it too).
inline constexpr std::string_view kHandlerWorld = "shell-handlers";
inline constexpr std::string_view kHandlerMessages = "handlers";
// The page's own world, where the method is defined.
inline constexpr std::string_view kPageWorld = "";
// The DOM event that carries a call from the page's world to the isolated one.
inline constexpr std::string_view kHandlerEvent = "shell-register-protocol-handler";

// The two scripts of one window's web view, for the top documents of the
// origin whose pages may offer (none for an empty origin).
class HandlerScripts {
public:
    struct Change {
        bool remove = false;          // both worlds' scripts go first
        std::vector<PageScript> add;  // the page's world's, then the isolated one's
    };
    // The scripts for `origin`, in place of those for the origin before.
    Change keep(const std::string& origin);
    // Whether the web view holds them now.
    bool installed() const { return installed_; }

private:
    std::string origin_;
    bool installed_ = false;
};

// One call as the isolated world passed it on: the page's arguments as it
// gave them, and the document's base URL then.
struct RegistrationCall {
    std::string scheme;
    std::string url;
    std::string base_url;
};
std::optional<RegistrationCall> parse_registration_call(std::string_view json);

// The registration a call makes, if any: from a document of `offer_origin`
// (the committed top document's, `committed_origin`), for one of `schemes`,
// with parameters HTML accepts. A call the page should have been refused
// with an exception reaches nothing here either.
std::optional<HandlerRegistration> registration_to_offer(const RegistrationCall& call,
                                                         std::string_view committed_origin,
                                                         std::string_view offer_origin,
                                                         const std::vector<std::string>& schemes);

// The user's inputs in one window's current document, as far as they let
// the page offer a handler: an input of the last few seconds, once. A page
// that calls at load, on a timer, or again and again from one click offers
// nothing more.
class RegistrationInput {
public:
    using Clock = std::chrono::steady_clock;
    // As long as HTML's transient activation lasts in the engines that have it.
    static constexpr std::chrono::seconds kFresh{5};

    void user_input(Clock::time_point now);
    // A new top document: the inputs before it were for another.
    void committed() { last_.reset(); }
    // Whether a call now comes after an input not yet used for one.
    bool take(Clock::time_point now);

private:
    std::optional<Clock::time_point> last_;  // the last input, while unused
};

}  // namespace shell
