// The host parser: domains, IPv4 and IPv6 addresses and opaque hosts, and
// their serialisers.
//
// https://url.spec.whatwg.org/#host-parsing
// https://url.spec.whatwg.org/#host-serializing
#include "url/host.h"

#include <array>
#include <cstdint>
#include <utility>

#include "url/code_points.h"
#include "url/idna.h"
#include "url/percent_encode.h"

namespace url::detail {
namespace {

// ---- IPv6 ----------------------------------------------------------------

// https://url.spec.whatwg.org/#concept-ipv6
using Ipv6 = std::array<std::uint16_t, 8>;

// https://url.spec.whatwg.org/#concept-ipv6-parser
// input is the text between "[" and "]". Variable names follow the
// standard's: piece is pieceIndex, p is pointer.
bool parse_ipv6(std::string_view input, Ipv6& address) {
    address = {};
    const std::size_t n = input.size();
    auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };
    int piece = 0;
    int compress = -1;
    std::size_t p = 0;

    // "If c is U+003A (:), then: If remaining does not start with U+003A (:),
    // ... return failure. Increase pointer by 2. Increase pieceIndex by 1 and
    // then set compress to pieceIndex."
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
            // An IPv4 address in the last two pieces: "Decrease pointer by
            // length" and read it as four decimal numbers.
            if (length == 0) return false;
            p -= length;
            if (piece > 6) return false;
            int numbers_seen = 0;
            while (at(p) != -1) {
                int ipv4_piece = -1;  // null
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
                        return false;  // a leading zero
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
        // "Let swaps be pieceIndex − compress. Set pieceIndex to 7. While
        // pieceIndex is not 0 and swaps is greater than 0, swap
        // address[pieceIndex] with address[compress + swaps − 1], and then
        // decrease both pieceIndex and swaps by 1."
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

// A piece "represented as the shortest possible lowercase hexadecimal number".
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

// https://url.spec.whatwg.org/#find-the-ipv6-address-compressed-piece-index
// The first of the longest runs of two or more 0 pieces, or -1 for none.
int compressed_piece_index(const Ipv6& address) {
    int compress = -1;
    int longest = 1;
    for (int i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > longest) {
            longest = j - i;
            compress = i;
        }
        i = j;
    }
    return compress;
}

// https://url.spec.whatwg.org/#concept-ipv6-serializer, with the host
// serialiser's "[" and "]" around it.
void serialize_ipv6(const Ipv6& address, std::string& out) {
    const int compress = compressed_piece_index(address);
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

// OPTIMIZATION: IPv4 numbers saturate here instead of growing without bound.
// It exceeds every limit the IPv4 parser tests (255 and 256^4), so every
// decision it takes is the same as with the exact value.
constexpr std::uint64_t kIpv4Saturate = std::uint64_t{1} << 40;

// https://url.spec.whatwg.org/#ipv4-number-parser
// Decimal, "0x"/"0X" hexadecimal or "0" octal. "If input is the empty string
// [after the prefix], then return (0, true)", so "0x" is the number 0.
// NOTE: the validation-error flag of the result is not kept: only
// validation errors would read it.
bool parse_ipv4_number(std::string_view input, std::uint64_t& out) {
    if (input.empty()) return false;
    unsigned radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char ch : input) {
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

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input) {
    if (input.empty()) return false;
    // "If the last item in parts is the empty string ... remove the last item."
    if (input.back() == '.') input.remove_suffix(1);
    const std::size_t dot = input.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
    if (last.empty()) return false;
    // "If last is non-empty and contains only ASCII digits, then return true."
    bool all_digits = true;
    for (char ch : last) all_digits = all_digits && is_ascii_digit(ch);
    if (all_digits) return true;
    // "If parsing last as an IPv4 number does not return failure, then return true."
    std::uint64_t ignored;
    return parse_ipv4_number(last, ignored);
}

// https://url.spec.whatwg.org/#concept-ipv4-parser
bool parse_ipv4(std::string_view input, std::uint32_t& address) {
    // "If the last item in parts is the empty string ... remove the last item."
    if (!input.empty() && input.back() == '.') input.remove_suffix(1);
    std::uint64_t numbers[4];
    int count = 0;
    for (std::size_t start = 0;;) {
        const std::size_t dot = input.find('.', start);
        const std::string_view part =
            input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (count == 4) return false;  // more than four parts
        if (!parse_ipv4_number(part, numbers[count])) return false;
        ++count;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // "If any but the last item in numbers is greater than 255, then return failure."
    for (int i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) return false;
    }
    // "If the last item in numbers is greater than or equal to 256^(5 − numbers's size), then return failure."
    if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) return false;
    std::uint64_t ipv4 = numbers[count - 1];
    for (int i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
    address = static_cast<std::uint32_t>(ipv4);
    return true;
}

// https://url.spec.whatwg.org/#concept-ipv4-serializer
void serialize_ipv4(std::uint32_t address, std::string& out) {
    for (int i = 3; i >= 0; --i) {
        out.append(std::to_string((address >> (8 * i)) & 0xFF));
        if (i != 0) out.push_back('.');
    }
}

// ---- Opaque hosts --------------------------------------------------------

// https://url.spec.whatwg.org/#concept-opaque-host-parser
// "If input contains a forbidden host code point, ... return failure."
// Otherwise its UTF-8 percent-encoding with the C0 control percent-encode set.
HostKind parse_opaque_host(std::string_view input, std::string& out) {
    for (char ch : input) {
        if (is_forbidden_host_code_point(static_cast<unsigned char>(ch))) return HostKind::None;
    }
    out.clear();
    append_encoded(out, input, kC0ControlSet);
    // NOTE: the host state passes an empty buffer here for a URL that is not
    // special ("test://?"); that host is the empty host.
    return out.empty() ? HostKind::Empty : HostKind::Opaque;
}

}  // namespace

// https://url.spec.whatwg.org/#concept-host-parser
HostKind parse_host(std::string_view input, bool is_opaque, std::string& out) {
    out.clear();
    // "If input starts with U+005B ([), then: If input does not end with
    // U+005D (]), ... return failure. Return the result of IPv6 parsing input
    // with its leading U+005B ([) and trailing U+005D (]) removed."
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return HostKind::None;
        Ipv6 address;
        if (!parse_ipv6(input.substr(1, input.size() - 2), address)) return HostKind::None;
        serialize_ipv6(address, out);
        return HostKind::IPv6;
    }
    if (is_opaque) return parse_opaque_host(input, out);

    // "Let domain be the result of running UTF-8 decode without BOM on the
    // percent-decoding of input." (domain to ASCII checks the decoding.)
    // OPTIMIZATION: without a "%" the percent-decoding is the input itself.
    std::string decoded;
    std::string_view domain = input;
    if (input.find('%') != std::string_view::npos) {
        percent_decode(input, decoded);
        domain = decoded;
    }
    if (!domain_to_ascii(domain, out)) return HostKind::None;
    // "If asciiDomain ends in a number, then return the result of IPv4 parsing asciiDomain."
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
