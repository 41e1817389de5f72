// The basic URL parser's state machine.
//
// https://url.spec.whatwg.org/#url-parsing
//
// NOTE: the parser reads UTF-8 bytes, not code points. Every code point that
// moves the state machine is ASCII, an ASCII byte in UTF-8 is always that
// code point, and every non-ASCII code point is percent-encoded whole
// wherever it is kept (see percent_encode.h), so reading bytes gives the
// same URL. Ill-formed UTF-8 is replaced by U+FFFD first, as decoding the
// bytes into the standard's scalar value string would.
//
// NOTE: where the standard collects code points in a buffer, this parser
// mostly keeps the buffer as a range of the input (marked OPTIMIZATION
// below); path segments are written straight into the URL's path.
#include <cstddef>

#include "url/code_points.h"
#include "url/host.h"
#include "url/percent_encode.h"
#include "url/url.h"

namespace url {
namespace {

using namespace detail;

// https://url.spec.whatwg.org/#special-scheme
SchemeKind special_scheme_kind(std::string_view s) {
    switch (s.size()) {
    case 2: return s == "ws" ? SchemeKind::Ws : SchemeKind::Other;
    case 3: return s == "wss" ? SchemeKind::Wss : s == "ftp" ? SchemeKind::Ftp : SchemeKind::Other;
    case 4: return s == "http" ? SchemeKind::Http : s == "file" ? SchemeKind::File : SchemeKind::Other;
    case 5: return s == "https" ? SchemeKind::Https : SchemeKind::Other;
    default: return SchemeKind::Other;
    }
}

// https://url.spec.whatwg.org/#default-port; -1 stands for null.
int default_port(SchemeKind kind) {
    switch (kind) {
    case SchemeKind::Http: case SchemeKind::Ws: return 80;
    case SchemeKind::Https: case SchemeKind::Wss: return 443;
    case SchemeKind::Ftp: return 21;
    case SchemeKind::File: case SchemeKind::Other: return -1;
    }
    return -1;
}

// https://url.spec.whatwg.org/#windows-drive-letter
// "two code points, of which the first is an ASCII alpha and the second is
// either U+003A (:) or U+007C (|)."
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

// https://url.spec.whatwg.org/#normalized-windows-drive-letter
bool is_normalized_windows_drive_letter(std::string_view s) {
    return is_windows_drive_letter(s) && s[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
// "its length is 2 or its third code point is U+002F (/), U+005C (\),
// U+003F (?), or U+0023 (#)."
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    if (s.size() == 2) return true;
    const char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

// https://url.spec.whatwg.org/#single-dot-path-segment
// "." or an ASCII case-insensitive match for "%2e".
bool is_single_dot_segment(std::string_view s) {
    return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e');
}

// https://url.spec.whatwg.org/#double-dot-path-segment
// ".." or an ASCII case-insensitive match for ".%2e", "%2e.", or "%2e%2e".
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

// The basic URL parser's steps 1 to 3 (https://url.spec.whatwg.org/#concept-basic-url-parser):
// "Remove any leading and trailing C0 control or space from input" and
// "Remove all ASCII tab or newline from input." Ill-formed UTF-8 becomes
// U+FFFD.
// OPTIMIZATION: gives a view of the input when nothing needs removing or
// replacing, and copies into storage only when something does.
std::string_view prepare_input(std::string_view in, std::string& storage) {
    std::size_t b = 0, e = in.size();
    while (b < e && is_c0_control_or_space(static_cast<unsigned char>(in[b]))) ++b;
    while (e > b && is_c0_control_or_space(static_cast<unsigned char>(in[e - 1]))) --e;
    in = in.substr(b, e - b);

    bool clean = true;
    for (std::size_t i = 0; i < in.size() && clean;) {
        const auto ch = static_cast<unsigned char>(in[i]);
        if (is_ascii_tab_or_newline(ch)) {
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

    // NOTE: the bytes are decoded before tabs and newlines go, as they are
    // when the input reaches the parser as a string: an ill-formed sequence
    // that a tab interrupts gives U+FFFD for each part.
    storage.clear();
    storage.reserve(in.size() + 8);
    for (std::size_t i = 0; i < in.size();) {
        const auto ch = static_cast<unsigned char>(in[i]);
        if (is_ascii_tab_or_newline(ch)) {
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

// https://url.spec.whatwg.org/#concept-basic-url-parser, without url and
// state override and with UTF-8 as the encoding.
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

    // https://url.spec.whatwg.org/#eof-code-point
    static constexpr int kEof = -1;

    // https://url.spec.whatwg.org/#c: the byte at pointer i, or kEof.
    int at(std::ptrdiff_t i) const {
        return i >= 0 && i < n_ ? static_cast<unsigned char>(in_[static_cast<std::size_t>(i)]) : kEof;
    }
    bool special() const { return url_.scheme_kind_ != SchemeKind::Other; }
    std::string_view range(std::ptrdiff_t from, std::ptrdiff_t to) const {
        return in_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    }
    void set_scheme_from(const Url& other) {
        url_.scheme_ = other.scheme_;
        url_.scheme_kind_ = other.scheme_kind_;
    }
    // "Set url's username to base's username, url's password to base's
    // password, url's host to base's host, url's port to base's port".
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
    // "Let host be the result of host parsing buffer with url is not
    // special. If host is failure, then return failure. Set url's host to host".
    bool parse_host_into_url(std::string_view buffer) {
        url_.host_kind_ = parse_host(buffer, !special(), url_.host_);
        return url_.host_kind_ != HostKind::None;
    }

    std::string_view in_;
    std::string storage_;
    std::ptrdiff_t n_ = 0;
    const Url* base_;
    Url url_;
};

// https://url.spec.whatwg.org/#shorten-a-urls-path
// "If url's scheme is "file", path's size is 1, and path[0] is a normalized
// Windows drive letter, then return. Remove path's last item, if any."
// With the path kept serialised, the last item is everything from the last "/".
void Parser::shorten_path() {
    std::string& path = url_.path_;
    if (url_.scheme_kind_ == SchemeKind::File && path.size() == 3 &&
        is_normalized_windows_drive_letter(std::string_view(path).substr(1))) {
        return;
    }
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) path.resize(slash);
}

// "Keep running the following state machine by switching on state. If after
// a run pointer points to the EOF code point, go to the next step. Otherwise,
// increase pointer by 1 and continue with the state machine."
// p is the pointer and c the code point (byte) it points to.
std::optional<Url> Parser::run() {
    n_ = static_cast<std::ptrdiff_t>(in_.size());
    State state = State::SchemeStart;
    std::ptrdiff_t p = 0;

    for (;; ++p) {
        int c = at(p);
        switch (state) {
        // https://url.spec.whatwg.org/#scheme-start-state
        case State::SchemeStart:
            if (is_ascii_alpha(c)) {
                state = State::Scheme;
            } else {
                state = State::NoScheme;
                --p;
            }
            break;

        // https://url.spec.whatwg.org/#scheme-state
        case State::Scheme: {
            // OPTIMIZATION: the scheme is read in one loop here, and the
            // buffer is always in_[0, p): lower-cased once it is complete.
            while (c != kEof && (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.')) {
                c = at(++p);
            }
            if (c != ':') {
                // "set buffer to the empty string, state to no scheme state,
                // and start over (from the first code point in input)."
                state = State::NoScheme;
                p = -1;
                break;
            }
            url_.scheme_.resize(static_cast<std::size_t>(p));
            for (std::ptrdiff_t i = 0; i < p; ++i) {
                url_.scheme_[static_cast<std::size_t>(i)] = ascii_lower(in_[static_cast<std::size_t>(i)]);
            }
            url_.scheme_kind_ = special_scheme_kind(url_.scheme_);
            if (url_.scheme_kind_ == SchemeKind::File) {
                state = State::File;
            } else if (special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
                state = State::SpecialRelativeOrAuthority;
            } else if (special()) {
                state = State::SpecialAuthoritySlashes;
            } else if (at(p + 1) == '/') {
                // "if remaining starts with an U+002F (/), set state to path
                // or authority state and increase pointer by 1."
                state = State::PathOrAuthority;
                ++p;
            } else {
                // "set url's path to the empty string and set state to opaque path state."
                url_.opaque_path_ = true;
                state = State::OpaquePath;
            }
            break;
        }

        // https://url.spec.whatwg.org/#no-scheme-state
        case State::NoScheme:
            if (base_ == nullptr || (base_->opaque_path_ && c != '#')) return std::nullopt;
            if (base_->opaque_path_) {
                set_scheme_from(*base_);
                url_.path_ = base_->path_;
                url_.opaque_path_ = true;
                url_.query_ = base_->query_;
                url_.fragment_.emplace();
                state = State::Fragment;
            } else if (base_->scheme_kind_ != SchemeKind::File) {
                state = State::Relative;
                --p;
            } else {
                state = State::File;
                --p;
            }
            break;

        // https://url.spec.whatwg.org/#special-relative-or-authority-state
        case State::SpecialRelativeOrAuthority:
            if (c == '/' && at(p + 1) == '/') {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++p;
            } else {
                state = State::Relative;
                --p;
            }
            break;

        // https://url.spec.whatwg.org/#path-or-authority-state
        case State::PathOrAuthority:
            if (c == '/') {
                state = State::Authority;
            } else {
                state = State::Path;
                --p;
            }
            break;

        // https://url.spec.whatwg.org/#relative-state
        case State::Relative:
            set_scheme_from(*base_);
            if (c == '/' || (special() && c == '\\')) {
                state = State::RelativeSlash;
            } else {
                copy_authority_from(*base_);
                url_.path_ = base_->path_;
                url_.query_ = base_->query_;
                // "Otherwise, if c is not the EOF code point: Set url's query
                // to null. Shorten url's path. Set state to path state and
                // decrease pointer by 1."
                if (!enter_query_or_fragment(c, state) && c != kEof) {
                    url_.query_.reset();
                    shorten_path();
                    state = State::Path;
                    --p;
                }
            }
            break;

        // https://url.spec.whatwg.org/#relative-slash-state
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

        // https://url.spec.whatwg.org/#special-authority-slashes-state
        case State::SpecialAuthoritySlashes:
            state = State::SpecialAuthorityIgnoreSlashes;
            if (c == '/' && at(p + 1) == '/') {
                ++p;
            } else {
                --p;
            }
            break;

        // https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
        case State::SpecialAuthorityIgnoreSlashes:
            if (c != '/' && c != '\\') {
                state = State::Authority;
                --p;
            }
            break;

        // https://url.spec.whatwg.org/#authority-state
        case State::Authority: {
            // OPTIMIZATION: the standard flushes its buffer into the username
            // and password at every "@", prepending "%40" for each "@" after
            // the first, and the first ":" of them all starts the password.
            // Finding the authority's end and splitting at its last "@" gives
            // the same fields: the userinfo percent-encode set turns every
            // earlier "@" into "%40" in the field it falls in, and the first
            // ":" of the whole userinfo starts the password.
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
                // "If atSignSeen is true and buffer is the empty string,
                // host-missing validation error, return failure."
                if (host_start == p) return std::nullopt;
            }
            // "Decrease pointer by buffer's code point length + 1, set buffer
            // to the empty string, and set state to host state."
            state = State::Host;
            p = host_start - 1;
            break;
        }

        // https://url.spec.whatwg.org/#host-state
        case State::Host: {
            // OPTIMIZATION: the buffer is the range of input up to the first
            // ":" outside brackets or the end of the authority.
            const std::ptrdiff_t start = p;
            bool inside_brackets = false;
            while (c != kEof && !(c == ':' && !inside_brackets) && c != '/' && c != '?' && c != '#' &&
                   !(special() && c == '\\')) {
                if (c == '[') inside_brackets = true;
                if (c == ']') inside_brackets = false;
                c = at(++p);
            }
            const std::string_view buffer = range(start, p);
            if (c == ':') {
                // "If buffer is the empty string, host-missing validation error, return failure."
                if (buffer.empty()) return std::nullopt;
                if (!parse_host_into_url(buffer)) return std::nullopt;
                state = State::Port;
            } else {
                // "If url is special and buffer is the empty string,
                // host-missing validation error, return failure."
                if (special() && buffer.empty()) return std::nullopt;
                if (!parse_host_into_url(buffer)) return std::nullopt;
                state = State::PathStart;
                --p;
            }
            break;
        }

        // https://url.spec.whatwg.org/#port-state
        case State::Port: {
            // OPTIMIZATION: the digits are read in one loop and the value
            // saturates at 65536: "If port is not a 16-bit unsigned integer,
            // port-out-of-range validation error, return failure" fails for
            // every value from 65536 up alike.
            const std::ptrdiff_t start = p;
            std::uint32_t port = 0;
            while (is_ascii_digit(c)) {
                port = port * 10 + static_cast<std::uint32_t>(c - '0');
                if (port > 65536) port = 65536;
                c = at(++p);
            }
            if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                if (p != start) {
                    if (port > 65535) return std::nullopt;
                    // "Set url's port to null, if port is url's scheme's
                    // default port; otherwise to port."
                    if (static_cast<int>(port) == default_port(url_.scheme_kind_)) {
                        url_.port_.reset();
                    } else {
                        url_.port_ = static_cast<std::uint16_t>(port);
                    }
                }
                state = State::PathStart;
                --p;
            } else {
                // "port-invalid validation error, return failure."
                return std::nullopt;
            }
            break;
        }

        // https://url.spec.whatwg.org/#file-state
        case State::File:
            url_.scheme_ = "file";
            url_.scheme_kind_ = SchemeKind::File;
            url_.host_.clear();
            url_.host_kind_ = HostKind::Empty;
            if (c == '/' || c == '\\') {
                state = State::FileSlash;
            } else if (base_ != nullptr && base_->scheme_kind_ == SchemeKind::File) {
                url_.host_ = base_->host_;
                url_.host_kind_ = base_->host_kind_;
                url_.path_ = base_->path_;
                url_.query_ = base_->query_;
                if (!enter_query_or_fragment(c, state) && c != kEof) {
                    url_.query_.reset();
                    // "If the code point substring from pointer to the end of
                    // input does not start with a Windows drive letter, then
                    // shorten url's path. Otherwise ... Set url's path to « »."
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

        // https://url.spec.whatwg.org/#file-slash-state
        case State::FileSlash:
            if (c == '/' || c == '\\') {
                state = State::FileHost;
            } else {
                if (base_ != nullptr && base_->scheme_kind_ == SchemeKind::File) {
                    url_.host_ = base_->host_;
                    url_.host_kind_ = base_->host_kind_;
                    // "If the code point substring from pointer to the end of
                    // input does not start with a Windows drive letter and
                    // base's path[0] is a normalized Windows drive letter,
                    // then append base's path[0] to url's path."
                    // base's path[0] is the text between its first and
                    // second "/": base_path[1..3) followed by "/" or the end.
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

        // https://url.spec.whatwg.org/#file-host-state
        case State::FileHost: {
            const std::ptrdiff_t start = p;
            while (c != kEof && c != '/' && c != '\\' && c != '?' && c != '#') c = at(++p);
            const std::string_view buffer = range(start, p);
            if (is_windows_drive_letter(buffer)) {
                // "buffer is not reset here and instead used in the path
                // state": the path state reads the drive letter again.
                state = State::Path;
                p = start - 1;
            } else if (buffer.empty()) {
                url_.host_.clear();
                url_.host_kind_ = HostKind::Empty;
                state = State::PathStart;
                --p;
            } else {
                if (!parse_host_into_url(buffer)) return std::nullopt;
                // "If host is "localhost", then set host to the empty string."
                if (url_.host_ == "localhost") {
                    url_.host_.clear();
                    url_.host_kind_ = HostKind::Empty;
                }
                state = State::PathStart;
                --p;
            }
            break;
        }

        // https://url.spec.whatwg.org/#path-start-state
        case State::PathStart:
            if (special()) {
                state = State::Path;
                if (c != '/' && c != '\\') --p;
            } else if (!enter_query_or_fragment(c, state) && c != kEof) {
                state = State::Path;
                if (c != '/') --p;
            }
            break;

        // https://url.spec.whatwg.org/#path-state
        case State::Path: {
            // OPTIMIZATION: one segment per round of the inner loop, without
            // going back through the switch. The buffer is the tail of path_
            // after the segment's "/", percent-encoded as it is read, so that
            // "Append buffer to url's path" needs no copy.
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
                    // "Shorten url's path. If neither c is U+002F (/), nor url
                    // is special and c is U+005C (\), append the empty string
                    // to url's path."
                    path.resize(seg);
                    shorten_path();
                    if (!slash) path.push_back('/');
                } else if (is_single_dot_segment(buffer)) {
                    // "... and if neither c is U+002F (/), nor url is special
                    // and c is U+005C (\), append the empty string to url's path."
                    path.resize(seg);
                    if (!slash) path.push_back('/');
                } else if (url_.scheme_kind_ == SchemeKind::File && seg == 0 && is_windows_drive_letter(buffer)) {
                    // "If url's scheme is "file", url's path is empty, and
                    // buffer is a Windows drive letter, then replace the
                    // second code point in buffer with U+003A (:)."
                    path[seg + 2] = ':';
                }
                if (!slash) break;
                c = at(++p);
            }
            enter_query_or_fragment(c, state);
            break;
        }

        // https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state (the opaque path state)
        case State::OpaquePath: {
            // OPTIMIZATION: the whole opaque path is read in one loop.
            std::string& path = url_.path_;
            while (c != kEof && c != '?' && c != '#') {
                if (c == ' ') {
                    // "If remaining starts with U+003F (?) or U+003F (#), then
                    // append "%20" to url's path. Otherwise, append U+0020
                    // SPACE": the space survives a round trip.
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

        // https://url.spec.whatwg.org/#query-state
        case State::Query: {
            // OPTIMIZATION: the buffer is the range up to "#" or the end,
            // encoded in one go. NOTE: the standard percent-encodes the
            // buffer "after encoding" with the URL's encoding; here that is
            // always UTF-8, whose bytes are the input's own.
            const std::ptrdiff_t start = p;
            while (c != kEof && c != '#') c = at(++p);
            append_encoded(*url_.query_, range(start, p), special() ? kSpecialQuerySet : kQuerySet);
            if (c == '#') {
                url_.fragment_.emplace();
                state = State::Fragment;
            }
            break;
        }

        // https://url.spec.whatwg.org/#fragment-state
        case State::Fragment:
            // OPTIMIZATION: the rest of the input is the fragment, encoded in one go.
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

std::string percent_encode_component(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    detail::append_encoded(out, text, detail::kComponentSet);
    return out;
}

}  // namespace url
