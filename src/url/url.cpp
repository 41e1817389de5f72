// The URL serialiser, the URL's origin and the URL API's getters.
//
// https://url.spec.whatwg.org/#url-serializing
// https://url.spec.whatwg.org/#origin
// https://url.spec.whatwg.org/#urlutils-members
#include "url/url.h"

namespace url {

// https://url.spec.whatwg.org/#is-special
bool Url::is_special() const { return scheme_kind_ != SchemeKind::Other; }

// ":" and the port, serialised, when the port is non-null.
void Url::append_port(std::string& out) const {
    if (port_) {
        out.push_back(':');
        out.append(std::to_string(*port_));
    }
}

// https://url.spec.whatwg.org/#concept-url-serializer (the href getter,
// https://url.spec.whatwg.org/#dom-url-href)
std::string Url::href() const {
    std::string out;
    out.reserve(scheme_.size() + username_.size() + password_.size() + host_.size() + path_.size() +
                (query_ ? query_->size() + 1 : 0) + (fragment_ ? fragment_->size() + 1 : 0) + 16);
    out.append(scheme_);
    out.push_back(':');
    if (host_kind_ != HostKind::None) {
        out.append("//");
        // "If url includes credentials": its username or password is not empty.
        if (!username_.empty() || !password_.empty()) {
            out.append(username_);
            if (!password_.empty()) {
                out.push_back(':');
                out.append(password_);
            }
            out.push_back('@');
        }
        out.append(host_);
        append_port(out);
    } else if (!opaque_path_ && path_.size() > 1 && path_[0] == '/' && path_[1] == '/') {
        // "If url's host is null, url does not have an opaque path, url's
        // path's size is greater than 1, and url's path[0] is the empty
        // string, then append U+002F (/) followed by U+002E (.)": without it
        // the empty first segment would read back as a host. In the
        // serialised path that is a path starting with "//".
        out.append("/.");
    }
    // https://url.spec.whatwg.org/#url-path-serializer: path_ is kept serialised.
    out.append(path_);
    if (query_) {
        out.push_back('?');
        out.append(*query_);
    }
    if (fragment_) {
        out.push_back('#');
        out.append(*fragment_);
    }
    return out;
}

// https://url.spec.whatwg.org/#dom-url-origin: the serialisation of
// https://url.spec.whatwg.org/#concept-url-origin, "null" for an opaque origin.
std::string Url::origin() const {
    switch (scheme_kind_) {
    case SchemeKind::Http:
    case SchemeKind::Https:
    case SchemeKind::Ws:
    case SchemeKind::Wss:
    case SchemeKind::Ftp: {
        // The tuple origin (scheme, host, port), serialised.
        std::string out = scheme_;
        out.append("://");
        out.append(host_);
        append_port(out);
        return out;
    }
    case SchemeKind::File:
    case SchemeKind::Other:
        break;
    }
    if (scheme_ == "blob") {
        // "Let pathURL be the result of parsing the result of URL path
        // serializing url ... If pathURL's scheme is "http", "https", or
        // "file", then return pathURL's origin."
        // NOTE: a file URL's origin is opaque here, so leaving "file" out of
        // the check gives the same "null". There is no blob URL store, so
        // no blob URL entry either.
        const std::optional<Url> inner = parse(path_);
        if (inner && (inner->scheme_kind_ == SchemeKind::Http || inner->scheme_kind_ == SchemeKind::Https)) {
            return inner->origin();
        }
    }
    return "null";
}

// https://url.spec.whatwg.org/#dom-url-protocol
std::string Url::protocol() const { return scheme_ + ":"; }

// https://url.spec.whatwg.org/#dom-url-host
std::string Url::host() const {
    if (host_kind_ == HostKind::None) return {};
    std::string out = host_;
    append_port(out);
    return out;
}

// https://url.spec.whatwg.org/#dom-url-port
std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

// https://url.spec.whatwg.org/#dom-url-search
// "If this's URL's query is either null or the empty string, then return the empty string."
std::string Url::search() const {
    if (!query_ || query_->empty()) return {};
    return "?" + *query_;
}

// https://url.spec.whatwg.org/#dom-url-hash
std::string Url::hash() const {
    if (!fragment_ || fragment_->empty()) return {};
    return "#" + *fragment_;
}

}  // namespace url
