// Code-point checkers shared by the URL parser and the host parser, and the
// UTF-8 decoding step that turns input bytes into code points. Internal to
// the url library.
//
// Infra:    https://infra.spec.whatwg.org/#code-points
// URL:      https://url.spec.whatwg.org/#host-miscellaneous
// Encoding: https://encoding.spec.whatwg.org/#utf-8-decoder
//
// NOTE: the checkers take one byte of UTF-8 (as an int, so that the parser's
// EOF value -1 is never a match). Every code point they test for is ASCII,
// and an ASCII byte in well-formed UTF-8 is always that code point, so
// testing bytes gives the same answers as testing code points.
#pragma once

#include <cstddef>
#include <string_view>

namespace url::detail {

// https://infra.spec.whatwg.org/#ascii-alpha
constexpr bool is_ascii_alpha(int c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// https://infra.spec.whatwg.org/#ascii-digit
constexpr bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }

// https://infra.spec.whatwg.org/#ascii-hex-digit
constexpr bool is_ascii_hex_digit(int c) {
    return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

// The value of an ASCII hex digit.
constexpr int hex_value(int c) { return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// https://infra.spec.whatwg.org/#ascii-lowercase (of one code point)
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// https://infra.spec.whatwg.org/#c0-control-or-space
// "A C0 control or space is a C0 control or U+0020 SPACE." (U+0000 to U+0020)
constexpr bool is_c0_control_or_space(int c) { return c >= 0 && c <= 0x20; }

// https://infra.spec.whatwg.org/#ascii-tab-or-newline
constexpr bool is_ascii_tab_or_newline(int c) { return c == '\t' || c == '\n' || c == '\r'; }

// https://url.spec.whatwg.org/#forbidden-host-code-point
constexpr bool is_forbidden_host_code_point(int c) {
    switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/':
    case ':': case '<': case '>': case '?': case '@': case '[': case '\\':
    case ']': case '^': case '|':
        return true;
    default:
        return false;
    }
}

// https://url.spec.whatwg.org/#forbidden-domain-code-point
// "a forbidden host code point, a C0 control, U+0025 (%), or U+007F DELETE."
constexpr bool is_forbidden_domain_code_point(int c) {
    return is_forbidden_host_code_point(c) || (c >= 0 && c < 0x20) || c == '%' || c == 0x7F;
}

// One step of the UTF-8 decoder at s[i] (https://encoding.spec.whatwg.org/#utf-8-decoder):
// the length of a well-formed sequence, or of the ill-formed prefix that the
// decoder replaces by one U+FFFD (at least 1).
struct Utf8Step {
    std::size_t length;
    bool valid;
};

inline Utf8Step utf8_step(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {1, true};
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {1, false};
    }
    std::size_t k = 1;
    for (; k <= need && i + k < s.size(); ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < lo || b > hi) return {k, false};
        lo = 0x80;
        hi = 0xBF;
    }
    return {k, k == need + 1};
}

// Whether decoding s replaces nothing by U+FFFD.
inline bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Step step = utf8_step(s, i);
        if (!step.valid) return false;
        i += step.length;
    }
    return true;
}

}  // namespace url::detail
