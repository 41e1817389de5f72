// The URL record, the URL parser's entry points and the getters of the URL
// API, following the WHATWG URL Standard.
//
// https://url.spec.whatwg.org/#url-representation
// https://url.spec.whatwg.org/#api
//
// NOTE: only the basic URL parser without a state override is provided (no
// setters), with UTF-8 as the only encoding, and validation errors are not
// reported: the application parses addresses and reads them, nothing more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace url {

// The kind of a URL's host (https://url.spec.whatwg.org/#concept-host).
enum class HostKind : std::uint8_t {
    None,    // the URL's host is null
    Empty,   // the empty host ""
    Domain,  // an ASCII domain
    IPv4,
    IPv6,
    Opaque,  // a non-special URL's percent-encoded host
};

// The URL's scheme when it is a special scheme
// (https://url.spec.whatwg.org/#special-scheme), otherwise Other.
enum class SchemeKind : std::uint8_t { Other, Http, Https, Ws, Wss, Ftp, File };

class Parser;

// https://url.spec.whatwg.org/#concept-url
//
// NOTE: the path is kept serialised, as the URL path serialiser
// (https://url.spec.whatwg.org/#url-path-serializer) writes it: each segment
// preceded by "/", or the opaque path's text when has_opaque_path() is true.
// The host is kept serialised too, with its kind beside it.
class Url {
public:
    // The URL API's getters (https://url.spec.whatwg.org/#urlutils-members).
    std::string href() const;
    std::string origin() const;
    std::string protocol() const;
    std::string_view username() const { return username_; }
    std::string_view password() const { return password_; }
    std::string host() const;
    std::string_view hostname() const { return host_; }
    std::string port() const;
    std::string_view pathname() const { return path_; }
    std::string search() const;
    std::string hash() const;

    // The record's own fields.
    std::string_view scheme() const { return scheme_; }
    bool is_special() const;
    bool has_host() const { return host_kind_ != HostKind::None; }
    HostKind host_kind() const { return host_kind_; }
    std::optional<std::uint16_t> port_number() const { return port_; }
    bool has_opaque_path() const { return opaque_path_; }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    // Set the query or the fragment to null.
    void clear_query() { query_.reset(); }
    void clear_fragment() { fragment_.reset(); }

private:
    friend class Parser;

    void append_port(std::string& out) const;

    std::string scheme_;
    std::string username_;
    std::string password_;
    std::string host_;  // serialised host, meaningful unless host_kind_ is None
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
    std::optional<std::uint16_t> port_;
    HostKind host_kind_ = HostKind::None;
    SchemeKind scheme_kind_ = SchemeKind::Other;
    bool opaque_path_ = false;
};

// https://url.spec.whatwg.org/#concept-basic-url-parser over input (UTF-8;
// ill-formed sequences read as U+FFFD) with an optional base URL. Gives
// nullopt on failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// Parses base first (without a base) and then input against it.
std::optional<Url> parse(std::string_view input, std::string_view base);

// https://url.spec.whatwg.org/#string-utf-8-percent-encode with the
// component percent-encode set
// (https://url.spec.whatwg.org/#component-percent-encode-set): what
// encodeURIComponent() leaves of a string, bar "!'()*".
std::string percent_encode_component(std::string_view text);

}  // namespace url
