#include "url/host.h"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <limits>

#include "url/encode.h"

namespace url::detail {
namespace {

constexpr bool is_forbidden_host_code_point(unsigned char c) {
    switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/':
    case ':': case '<': case '>': case '?': case '@': case '[': case '\\':
    case ']': case '^': case '|':
        return true;
    default:
        return false;
    }
}

constexpr bool is_forbidden_domain_code_point(unsigned char c) {
    return is_forbidden_host_code_point(c) || c < 0x20 || c == '%' || c == 0x7F;
}

// ---- IPv6 ----------------------------------------------------------------

using Ipv6 = std::array<std::uint16_t, 8>;

// IPv6 parser.
bool parse_ipv6(std::string_view in, Ipv6& address) {
    address = {};
    const std::size_t n = in.size();
    auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(in[i]) : -1; };
    int piece = 0;
    int compress = -1;
    std::size_t p = 0;

    if (at(p) == ':') {
        if (at(p + 1) != ':') return false;
        p += 2;
        ++piece;
        compress = piece;
    }
    while (at(p) != -1) {
        if (piece == 8) return false;
        if (at(p) == ':') {
            if (compress != -1) return false;
            ++p;
            ++piece;
            compress = piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && is_ascii_hex_digit(at(p))) {
            value = value * 16 + hex_value(at(p));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            // An IPv4 address in the last two pieces.
            if (length == 0) return false;
            p -= length;
            if (piece > 6) return false;
            int numbers_seen = 0;
            while (at(p) != -1) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return false;
                    }
                }
                if (!is_ascii_digit(at(p))) return false;
                while (is_ascii_digit(at(p))) {
                    const int number = at(p) - '0';
                    if (ipv4_piece == -1) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        return false;
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    if (ipv4_piece > 255) return false;
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return false;
            break;
        } else if (at(p) == ':') {
            ++p;
            if (at(p) == -1) return false;
        } else if (at(p) != -1) {
            return false;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress != -1) {
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return false;
    }
    return true;
}

void append_hex(std::string& out, unsigned v) {
    static constexpr char kHex[] = "0123456789abcdef";
    char buf[4];
    int len = 0;
    do {
        buf[len++] = kHex[v & 15];
        v >>= 4;
    } while (v != 0);
    while (len > 0) out.push_back(buf[--len]);
}

// IPv6 serialiser: the first longest run of two or more zero pieces becomes "::".
void serialize_ipv6(const Ipv6& address, std::string& out) {
    int compress = -1;
    int best = 1;
    for (int i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best) {
            best = j - i;
            compress = i;
        }
        i = j;
    }
    out.push_back('[');
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (compress == i) {
            out.append(i == 0 ? "::" : ":");
            ignore0 = true;
            continue;
        }
        append_hex(out, address[i]);
        if (i != 7) out.push_back(':');
    }
    out.push_back(']');
}

// ---- IPv4 ----------------------------------------------------------------

// Large enough to exceed every valid IPv4 number; values saturate here.
constexpr std::uint64_t kIpv4Saturate = std::uint64_t{1} << 40;

// IPv4 number parser: decimal, "0x" hexadecimal or "0" octal.
bool parse_ipv4_number(std::string_view in, std::uint64_t& out) {
    if (in.empty()) return false;
    unsigned radix = 10;
    if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
        in.remove_prefix(2);
        radix = 16;
    } else if (in.size() >= 2 && in[0] == '0') {
        in.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char ch : in) {
        const int c = static_cast<unsigned char>(ch);
        unsigned digit;
        if (radix == 16) {
            if (!is_ascii_hex_digit(c)) return false;
            digit = hex_value(c);
        } else {
            if (!is_ascii_digit(c) || static_cast<unsigned>(c - '0') >= radix) return false;
            digit = c - '0';
        }
        value = value * radix + digit;
        if (value > kIpv4Saturate) value = kIpv4Saturate;
    }
    out = value;
    return true;
}

// The ends-in-a-number checker.
bool ends_in_a_number(std::string_view in) {
    if (in.empty()) return false;
    if (in.back() == '.') in.remove_suffix(1);
    const std::size_t dot = in.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? in : in.substr(dot + 1);
    if (last.empty()) return false;
    bool all_digits = true;
    for (char ch : last) all_digits = all_digits && is_ascii_digit(ch);
    if (all_digits) return true;
    std::uint64_t ignored;
    return parse_ipv4_number(last, ignored);
}

// IPv4 parser.
bool parse_ipv4(std::string_view in, std::uint32_t& address) {
    if (!in.empty() && in.back() == '.') in.remove_suffix(1);
    std::uint64_t numbers[4];
    int count = 0;
    for (std::size_t start = 0;;) {
        const std::size_t dot = in.find('.', start);
        const std::string_view part =
            in.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (count == 4) return false;
        if (!parse_ipv4_number(part, numbers[count])) return false;
        ++count;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    for (int i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) return false;
    }
    if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) return false;
    std::uint64_t ipv4 = numbers[count - 1];
    for (int i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
    address = static_cast<std::uint32_t>(ipv4);
    return true;
}

void serialize_ipv4(std::uint32_t address, std::string& out) {
    for (int i = 3; i >= 0; --i) {
        out.append(std::to_string((address >> (8 * i)) & 0xFF));
        if (i != 0) out.push_back('.');
    }
}

// ---- Domains -------------------------------------------------------------

const UIDNA* uts46() {
    // Non-transitional, CheckBidi and CheckJoiners on; UseSTD3ASCIIRules off.
    // ICU always checks hyphens and DNS lengths; those errors are masked below.
    static const UIDNA* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                          UIDNA_NONTRANSITIONAL_TO_ASCII |
                                          UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                      &status);
        return U_SUCCESS(status) ? idna : nullptr;
    }();
    return instance;
}

// CheckHyphens and VerifyDnsLength are off in domain to ASCII.
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Unicode ToASCII through ICU; false on failure.
bool unicode_to_ascii(std::string_view domain, std::string& out) {
    const UIDNA* idna = uts46();
    if (idna == nullptr || domain.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 4)) {
        return false;
    }
    out.resize(domain.size() * 2 + 64);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t len =
            uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                   static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.resize(static_cast<std::size_t>(len));
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0) return false;
        out.resize(static_cast<std::size_t>(len));
        return true;
    }
    return false;
}

// Domain to ASCII with beStrict false. An ASCII domain is only lower-cased.
bool domain_to_ascii(std::string_view domain, std::string& out) {
    bool ascii = true;
    for (char ch : domain) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
    if (ascii) {
        out.resize(domain.size());
        for (std::size_t i = 0; i < domain.size(); ++i) out[i] = ascii_lower(domain[i]);
    } else if (!is_valid_utf8(domain) || !unicode_to_ascii(domain, out)) {
        // Ill-formed UTF-8 decodes to U+FFFD, which ToASCII never accepts.
        return false;
    }
    if (out.empty()) return false;
    for (char ch : out) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(ch))) return false;
    }
    return true;
}

void percent_decode(std::string_view in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() &&
            is_ascii_hex_digit(static_cast<unsigned char>(in[i + 1])) &&
            is_ascii_hex_digit(static_cast<unsigned char>(in[i + 2]))) {
            out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(in[i + 1])) * 16 +
                                            hex_value(static_cast<unsigned char>(in[i + 2]))));
            i += 2;
        } else {
            out.push_back(in[i]);
        }
    }
}

// Opaque-host parser.
HostKind parse_opaque_host(std::string_view in, std::string& out) {
    for (char ch : in) {
        if (is_forbidden_host_code_point(static_cast<unsigned char>(ch))) return HostKind::None;
    }
    out.clear();
    append_encoded(out, in, kC0ControlSet);
    return out.empty() ? HostKind::Empty : HostKind::Opaque;
}

}  // namespace

// Host parser.
HostKind parse_host(std::string_view input, bool is_opaque, std::string& out) {
    out.clear();
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return HostKind::None;
        Ipv6 address;
        if (!parse_ipv6(input.substr(1, input.size() - 2), address)) return HostKind::None;
        serialize_ipv6(address, out);
        return HostKind::IPv6;
    }
    if (is_opaque) return parse_opaque_host(input, out);

    std::string decoded;
    std::string_view domain = input;
    if (input.find('%') != std::string_view::npos) {
        percent_decode(input, decoded);
        domain = decoded;
    }
    if (!domain_to_ascii(domain, out)) return HostKind::None;
    if (ends_in_a_number(out)) {
        std::uint32_t address;
        if (!parse_ipv4(out, address)) return HostKind::None;
        out.clear();
        serialize_ipv4(address, out);
        return HostKind::IPv4;
    }
    return HostKind::Domain;
}

}  // namespace url::detail
