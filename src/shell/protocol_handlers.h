// Pages that offer to handle a scheme for the user (HTML's
// navigator.registerProtocolHandler()), and the address a handled URI goes to.
//
// https://html.spec.whatwg.org/multipage/system-state.html#custom-handlers
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// A page's registration once its parameters are normalised, or the
// exception the page gets instead.
struct HandlerRegistration {
    enum class Outcome { Accepted, SecurityError, SyntaxError };
    Outcome outcome = Outcome::SyntaxError;
    std::string scheme;        // lower case
    std::string url_template;  // the serialised absolute URL, still holding "%s"
};

// https://html.spec.whatwg.org/multipage/system-state.html#normalize-protocol-handler-parameters
// `base_url`: the registering document's base URL, against which `url` is
// parsed; `document_origin`: its serialised origin, which the template must
// share.
//
// NOTE: the standard asks for a secure context as well; the app's server may
// be plain http, so a template of the document's own origin is enough here
// (the caller decides which documents may register at all).
HandlerRegistration normalize_protocol_handler(std::string_view scheme, std::string_view url,
                                               std::string_view base_url, std::string_view document_origin);

// https://html.spec.whatwg.org/multipage/system-state.html#safelisted-scheme
bool is_safelisted_scheme(std::string_view scheme);

// The address a URI goes to through a handler's template: the URI, parsed and
// serialised, UTF-8 percent-encoded with the component percent-encode set in
// place of the template's first "%s"
// (https://html.spec.whatwg.org/multipage/system-state.html#translate-a-handler-url).
// Nothing when the URI or the result is no URL.
std::optional<std::string> handler_target(std::string_view url_template, std::string_view uri);

}  // namespace shell
