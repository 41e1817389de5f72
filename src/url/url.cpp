#include "url/url.h"

#include <cstddef>

#include "url/encode.h"
#include "url/host.h"

namespace url {
namespace {

using namespace detail;

enum SchemeKind : std::uint8_t { kOther, kHttp, kHttps, kWs, kWss, kFtp, kFile };

SchemeKind scheme_kind(std::string_view s) {
    switch (s.size()) {
    case 2: return s == "ws" ? kWs : kOther;
    case 3: return s == "wss" ? kWss : s == "ftp" ? kFtp : kOther;
    case 4: return s == "http" ? kHttp : s == "file" ? kFile : kOther;
    case 5: return s == "https" ? kHttps : kOther;
    default: return kOther;
    }
}

int default_port(std::uint8_t kind) {
    switch (kind) {
    case kHttp: case kWs: return 80;
    case kHttps: case kWss: return 443;
    case kFtp: return 21;
    default: return -1;
    }
}

// A Windows drive letter: an ASCII alpha followed by ":" or "|".
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return is_windows_drive_letter(s) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    if (s.size() == 2) return true;
    const char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool is_single_dot_segment(std::string_view s) {
    return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e');
}

bool is_double_dot_segment(std::string_view s) {
    auto dot_at = [&](std::size_t& i) {
        if (i < s.size() && s[i] == '.') {
            i += 1;
            return true;
        }
        if (i + 2 < s.size() && s[i] == '%' && s[i + 1] == '2' && (s[i + 2] | 0x20) == 'e') {
            i += 3;
            return true;
        }
        return false;
    };
    if (s.size() < 2 || s.size() > 6) return false;
    std::size_t i = 0;
    return dot_at(i) && dot_at(i) && i == s.size();
}

// Trims C0 controls and spaces from both ends and removes ASCII tab and
// newline; ill-formed UTF-8 becomes U+FFFD. Copies only when it must.
std::string_view prepare_input(std::string_view in, std::string& storage) {
    std::size_t b = 0, e = in.size();
    while (b < e && static_cast<unsigned char>(in[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(in[e - 1]) <= 0x20) --e;
    in = in.substr(b, e - b);

    bool clean = true;
    for (std::size_t i = 0; i < in.size() && clean;) {
        const auto ch = static_cast<unsigned char>(in[i]);
        if (ch == '\t' || ch == '\n' || ch == '\r') {
            clean = false;
        } else if (ch < 0x80) {
            ++i;
        } else {
            const Utf8Step step = utf8_step(in, i);
            clean = step.valid;
            i += step.length;
        }
    }
    if (clean) return in;

    storage.clear();
    storage.reserve(in.size() + 8);
    for (std::size_t i = 0; i < in.size();) {
        const auto ch = static_cast<unsigned char>(in[i]);
        if (ch == '\t' || ch == '\n' || ch == '\r') {
            ++i;
            continue;
        }
        const Utf8Step step = utf8_step(in, i);
        if (step.valid) {
            storage.append(in.data() + i, step.length);
        } else {
            storage.append("\xEF\xBF\xBD");
        }
        i += step.length;
    }
    return storage;
}

}  // namespace

// The basic URL parser (no state override). It works on UTF-8 bytes: every
// code point that changes a state is ASCII, and non-ASCII code points are
// always percent-encoded whole. Buffers are kept as ranges of the input, and
// path segments are written straight into the URL.
class Parser {
public:
    Parser(std::string_view input, const Url* base) : base_(base) { in_ = prepare_input(input, storage_); }

    std::optional<Url> run();

private:
    enum class State {
        SchemeStart,
        Scheme,
        NoScheme,
        SpecialRelativeOrAuthority,
        PathOrAuthority,
        Relative,
        RelativeSlash,
        SpecialAuthoritySlashes,
        SpecialAuthorityIgnoreSlashes,
        Authority,
        Host,
        Port,
        File,
        FileSlash,
        FileHost,
        PathStart,
        Path,
        OpaquePath,
        Query,
        Fragment,
    };

    static constexpr int kEof = -1;

    int at(std::ptrdiff_t i) const {
        return i >= 0 && i < n_ ? static_cast<unsigned char>(in_[static_cast<std::size_t>(i)]) : kEof;
    }
    bool special() const { return url_.scheme_kind_ != kOther; }
    std::string_view range(std::ptrdiff_t from, std::ptrdiff_t to) const {
        return in_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    }
    void set_scheme_from(const Url& other) {
        url_.scheme_ = other.scheme_;
        url_.scheme_kind_ = other.scheme_kind_;
    }
    void copy_authority_from(const Url& other) {
        url_.username_ = other.username_;
        url_.password_ = other.password_;
        url_.host_ = other.host_;
        url_.host_kind_ = other.host_kind_;
        url_.port_ = other.port_;
    }
    void shorten_path();
    // "If c is U+003F (?), set url's query to the empty string and state to
    // query state. Otherwise, if c is U+0023 (#), set url's fragment to the
    // empty string and state to fragment state." Gives whether it did either.
    bool enter_query_or_fragment(int c, State& state) {
        if (c == '?') {
            url_.query_.emplace();
            state = State::Query;
        } else if (c == '#') {
            url_.fragment_.emplace();
            state = State::Fragment;
        } else {
            return false;
        }
        return true;
    }
    bool parse_host_into_url(std::string_view text) {
        url_.host_kind_ = parse_host(text, !special(), url_.host_);
        return url_.host_kind_ != HostKind::None;
    }

    std::string_view in_;
    std::string storage_;
    std::ptrdiff_t n_ = 0;
    const Url* base_;
    Url url_;
};

// Shorten a URL's path: a file URL keeps a lone normalized drive letter.
void Parser::shorten_path() {
    std::string& path = url_.path_;
    if (url_.scheme_kind_ == kFile && path.size() == 3 && is_normalized_windows_drive_letter(std::string_view(path).substr(1))) {
        return;
    }
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) path.resize(slash);
}

std::optional<Url> Parser::run() {
    n_ = static_cast<std::ptrdiff_t>(in_.size());
    State state = State::SchemeStart;
    std::ptrdiff_t p = 0;

    for (;; ++p) {
        int c = at(p);
        switch (state) {
        case State::SchemeStart:
            if (is_ascii_alpha(c)) {
                state = State::Scheme;
            } else {
                state = State::NoScheme;
                --p;
            }
            break;

        case State::Scheme: {
            // The scheme buffer is always in_[0, p).
            while (c != kEof && (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.')) {
                c = at(++p);
            }
            if (c != ':') {
                // Not a scheme after all: start over without one.
                state = State::NoScheme;
                p = -1;
                break;
            }
            url_.scheme_.resize(static_cast<std::size_t>(p));
            for (std::ptrdiff_t i = 0; i < p; ++i) url_.scheme_[static_cast<std::size_t>(i)] = ascii_lower(in_[static_cast<std::size_t>(i)]);
            url_.scheme_kind_ = scheme_kind(url_.scheme_);
            if (url_.scheme_kind_ == kFile) {
                state = State::File;
            } else if (special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
                state = State::SpecialRelativeOrAuthority;
            } else if (special()) {
                state = State::SpecialAuthoritySlashes;
            } else if (at(p + 1) == '/') {
                state = State::PathOrAuthority;
                ++p;
            } else {
                url_.opaque_path_ = true;
                state = State::OpaquePath;
            }
            break;
        }

        case State::NoScheme:
            if (base_ == nullptr || (base_->opaque_path_ && c != '#')) return std::nullopt;
            if (base_->opaque_path_) {
                set_scheme_from(*base_);
                url_.path_ = base_->path_;
                url_.opaque_path_ = true;
                url_.query_ = base_->query_;
                url_.fragment_.emplace();
                state = State::Fragment;
            } else if (base_->scheme_kind_ != kFile) {
                state = State::Relative;
                --p;
            } else {
                state = State::File;
                --p;
            }
            break;

        case State::SpecialRelativeOrAuthority:
            if (c == '/' && at(p + 1) == '/') {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++p;
            } else {
                state = State::Relative;
                --p;
            }
            break;

        case State::PathOrAuthority:
            if (c == '/') {
                state = State::Authority;
            } else {
                state = State::Path;
                --p;
            }
            break;

        case State::Relative:
            set_scheme_from(*base_);
            if (c == '/' || (special() && c == '\\')) {
                state = State::RelativeSlash;
            } else {
                copy_authority_from(*base_);
                url_.path_ = base_->path_;
                url_.query_ = base_->query_;
                if (!enter_query_or_fragment(c, state) && c != kEof) {
                    url_.query_.reset();
                    shorten_path();
                    state = State::Path;
                    --p;
                }
            }
            break;

        case State::RelativeSlash:
            if (special() && (c == '/' || c == '\\')) {
                state = State::SpecialAuthorityIgnoreSlashes;
            } else if (c == '/') {
                state = State::Authority;
            } else {
                copy_authority_from(*base_);
                state = State::Path;
                --p;
            }
            break;

        case State::SpecialAuthoritySlashes:
            state = State::SpecialAuthorityIgnoreSlashes;
            if (c == '/' && at(p + 1) == '/') {
                ++p;
            } else {
                --p;
            }
            break;

        case State::SpecialAuthorityIgnoreSlashes:
            if (c != '/' && c != '\\') {
                state = State::Authority;
                --p;
            }
            break;

        case State::Authority: {
            // Find the authority's end; everything before its last "@" is
            // the userinfo, whose earlier "@"s are percent-encoded anyway.
            const std::ptrdiff_t start = p;
            std::ptrdiff_t last_at = -1;
            while (c != kEof && c != '/' && c != '?' && c != '#' && !(special() && c == '\\')) {
                if (c == '@') last_at = p;
                c = at(++p);
            }
            std::ptrdiff_t host_start = start;
            if (last_at != -1) {
                const std::string_view userinfo = range(start, last_at);
                const std::size_t colon = userinfo.find(':');
                append_encoded(url_.username_, userinfo.substr(0, colon), kUserinfoSet);
                if (colon != std::string_view::npos) {
                    append_encoded(url_.password_, userinfo.substr(colon + 1), kUserinfoSet);
                }
                host_start = last_at + 1;
                if (host_start == p) return std::nullopt;  // credentials but no host
            }
            state = State::Host;
            p = host_start - 1;
            break;
        }

        case State::Host: {
            const std::ptrdiff_t start = p;
            bool inside_brackets = false;
            while (c != kEof && !(c == ':' && !inside_brackets) && c != '/' && c != '?' && c != '#' &&
                   !(special() && c == '\\')) {
                if (c == '[') inside_brackets = true;
                if (c == ']') inside_brackets = false;
                c = at(++p);
            }
            const std::string_view text = range(start, p);
            if (c == ':') {
                if (text.empty()) return std::nullopt;
                if (!parse_host_into_url(text)) return std::nullopt;
                state = State::Port;
            } else {
                if (special() && text.empty()) return std::nullopt;
                if (!parse_host_into_url(text)) return std::nullopt;
                state = State::PathStart;
                --p;
            }
            break;
        }

        case State::Port: {
            const std::ptrdiff_t start = p;
            std::uint32_t port = 0;
            while (is_ascii_digit(c)) {
                port = port * 10 + static_cast<std::uint32_t>(c - '0');
                if (port > 65536) port = 65536;  // saturate: anything above 65535 fails
                c = at(++p);
            }
            if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                if (p != start) {
                    if (port > 65535) return std::nullopt;
                    if (static_cast<int>(port) == default_port(url_.scheme_kind_)) {
                        url_.port_.reset();
                    } else {
                        url_.port_ = static_cast<std::uint16_t>(port);
                    }
                }
                state = State::PathStart;
                --p;
            } else {
                return std::nullopt;
            }
            break;
        }

        case State::File:
            url_.scheme_ = "file";
            url_.scheme_kind_ = kFile;
            url_.host_.clear();
            url_.host_kind_ = HostKind::Empty;
            if (c == '/' || c == '\\') {
                state = State::FileSlash;
            } else if (base_ != nullptr && base_->scheme_kind_ == kFile) {
                url_.host_ = base_->host_;
                url_.host_kind_ = base_->host_kind_;
                url_.path_ = base_->path_;
                url_.query_ = base_->query_;
                if (!enter_query_or_fragment(c, state) && c != kEof) {
                    url_.query_.reset();
                    if (!starts_with_windows_drive_letter(range(p, n_))) {
                        shorten_path();
                    } else {
                        url_.path_.clear();
                    }
                    state = State::Path;
                    --p;
                }
            } else {
                state = State::Path;
                --p;
            }
            break;

        case State::FileSlash:
            if (c == '/' || c == '\\') {
                state = State::FileHost;
            } else {
                if (base_ != nullptr && base_->scheme_kind_ == kFile) {
                    url_.host_ = base_->host_;
                    url_.host_kind_ = base_->host_kind_;
                    const std::string_view base_path = base_->path_;
                    if (!starts_with_windows_drive_letter(range(p, n_)) && base_path.size() >= 3 &&
                        is_normalized_windows_drive_letter(base_path.substr(1, 2)) &&
                        (base_path.size() == 3 || base_path[3] == '/')) {
                        url_.path_.append(base_path.substr(0, 3));
                    }
                }
                state = State::Path;
                --p;
            }
            break;

        case State::FileHost: {
            const std::ptrdiff_t start = p;
            while (c != kEof && c != '/' && c != '\\' && c != '?' && c != '#') c = at(++p);
            const std::string_view text = range(start, p);
            if (is_windows_drive_letter(text)) {
                // Drive letter quirk: the letters become the first path
                // segment, so the path state reads them again.
                state = State::Path;
                p = start - 1;
            } else if (text.empty()) {
                url_.host_.clear();
                url_.host_kind_ = HostKind::Empty;
                state = State::PathStart;
                --p;
            } else {
                if (!parse_host_into_url(text)) return std::nullopt;
                if (url_.host_ == "localhost") {
                    url_.host_.clear();
                    url_.host_kind_ = HostKind::Empty;
                }
                state = State::PathStart;
                --p;
            }
            break;
        }

        case State::PathStart:
            if (special()) {
                state = State::Path;
                if (c != '/' && c != '\\') --p;
            } else if (!enter_query_or_fragment(c, state) && c != kEof) {
                state = State::Path;
                if (c != '/') --p;
            }
            break;

        case State::Path: {
            // One segment per round; the buffer is the tail of path_ after
            // the segment's "/".
            std::string& path = url_.path_;
            const bool is_special = special();
            for (;;) {
                const std::size_t seg = path.size();
                path.push_back('/');
                while (c != kEof && c != '/' && c != '?' && c != '#' && !(is_special && c == '\\')) {
                    append_encoded(path, static_cast<unsigned char>(c), kPathSet);
                    c = at(++p);
                }
                const bool slash = c == '/' || (is_special && c == '\\');
                const std::string_view buffer = std::string_view(path).substr(seg + 1);
                if (is_double_dot_segment(buffer)) {
                    path.resize(seg);
                    shorten_path();
                    if (!slash) path.push_back('/');
                } else if (is_single_dot_segment(buffer)) {
                    path.resize(seg);
                    if (!slash) path.push_back('/');
                } else if (url_.scheme_kind_ == kFile && seg == 0 && is_windows_drive_letter(buffer)) {
                    path[seg + 2] = ':';
                }
                if (!slash) break;
                c = at(++p);
            }
            enter_query_or_fragment(c, state);
            break;
        }

        case State::OpaquePath: {
            std::string& path = url_.path_;
            while (c != kEof && c != '?' && c != '#') {
                if (c == ' ') {
                    // A space right before the query or fragment is encoded
                    // so that it survives a round trip.
                    const int next = at(p + 1);
                    path.append(next == '?' || next == '#' ? "%20" : " ");
                } else {
                    append_encoded(path, static_cast<unsigned char>(c), kC0ControlSet);
                }
                c = at(++p);
            }
            enter_query_or_fragment(c, state);
            break;
        }

        case State::Query: {
            const std::ptrdiff_t start = p;
            while (c != kEof && c != '#') c = at(++p);
            append_encoded(*url_.query_, range(start, p), special() ? kSpecialQuerySet : kQuerySet);
            if (c == '#') {
                url_.fragment_.emplace();
                state = State::Fragment;
            }
            break;
        }

        case State::Fragment:
            if (c != kEof) {
                append_encoded(*url_.fragment_, range(p, n_), kFragmentSet);
                p = n_;
            }
            break;
        }

        if (p >= n_) break;
    }
    return std::move(url_);
}

std::optional<Url> parse(std::string_view input, const Url* base) {
    return Parser(input, base).run();
}

std::optional<Url> parse(std::string_view input, std::string_view base) {
    const std::optional<Url> base_url = parse(base);
    if (!base_url) return std::nullopt;
    return parse(input, &*base_url);
}

// ---- Getters and serialiser ----------------------------------------------

bool Url::is_special() const { return scheme_kind_ != kOther; }

void Url::append_port(std::string& out) const {
    if (port_) {
        out.push_back(':');
        out.append(std::to_string(*port_));
    }
}

// The URL serialiser.
std::string Url::href() const {
    std::string out;
    out.reserve(scheme_.size() + username_.size() + password_.size() + host_.size() + path_.size() +
                (query_ ? query_->size() + 1 : 0) + (fragment_ ? fragment_->size() + 1 : 0) + 16);
    out.append(scheme_);
    out.push_back(':');
    if (host_kind_ != HostKind::None) {
        out.append("//");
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
        // Without "/." the empty first segment would read back as a host.
        out.append("/.");
    }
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

// The origin's serialisation; "null" for an opaque origin.
std::string Url::origin() const {
    switch (scheme_kind_) {
    case kHttp: case kHttps: case kWs: case kWss: case kFtp: {
        std::string out = scheme_;
        out.append("://");
        out.append(host_);
        append_port(out);
        return out;
    }
    default:
        break;
    }
    if (scheme_ == "blob") {
        // A blob URL's origin is that of the http(s) URL in its path.
        const std::optional<Url> inner = parse(path_);
        if (inner && (inner->scheme_kind_ == kHttp || inner->scheme_kind_ == kHttps)) return inner->origin();
    }
    return "null";
}

std::string Url::protocol() const { return scheme_ + ":"; }

std::string Url::host() const {
    if (host_kind_ == HostKind::None) return {};
    std::string out = host_;
    append_port(out);
    return out;
}

std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string Url::search() const {
    if (!query_ || query_->empty()) return {};
    return "?" + *query_;
}

std::string Url::hash() const {
    if (!fragment_ || fragment_->empty()) return {};
    return "#" + *fragment_;
}

}  // namespace url
