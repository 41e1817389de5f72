// Percent-encode sets, percent-encoding and UTF-8 helpers shared by the
// parser and the host parser. Internal to the url library.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace url::detail {

// One flag per byte. A byte >= 0x80 always belongs to a set: every set
// contains all code points above U+007E, and percent-encoding a code point
// encodes each byte of its UTF-8 form, so the parser may work on bytes.
using EncodeSet = std::array<bool, 256>;

constexpr EncodeSet make_c0_control_set() {
    EncodeSet s{};
    for (int i = 0; i < 0x20; ++i) s[i] = true;
    for (int i = 0x7F; i < 256; ++i) s[i] = true;
    return s;
}

constexpr EncodeSet with(EncodeSet s, std::string_view extra) {
    for (char ch : extra) s[static_cast<unsigned char>(ch)] = true;
    return s;
}

inline constexpr EncodeSet kC0ControlSet = make_c0_control_set();
inline constexpr EncodeSet kFragmentSet = with(kC0ControlSet, " \"<>`");
inline constexpr EncodeSet kQuerySet = with(kC0ControlSet, " \"#<>");
inline constexpr EncodeSet kSpecialQuerySet = with(kQuerySet, "'");
inline constexpr EncodeSet kPathSet = with(kQuerySet, "?^`{}");
inline constexpr EncodeSet kUserinfoSet = with(kPathSet, "/:;=@[\\]^|");

inline void append_encoded(std::string& out, unsigned char ch, const EncodeSet& set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (set[ch]) {
        const char enc[3] = {'%', kHex[ch >> 4], kHex[ch & 15]};
        out.append(enc, 3);
    } else {
        out.push_back(static_cast<char>(ch));
    }
}

// Appends text, copying runs that need no encoding in one go.
inline void append_encoded(std::string& out, std::string_view text, const EncodeSet& set) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto ch = static_cast<unsigned char>(text[i]);
        if (set[ch]) {
            out.append(text.data() + run, i - run);
            append_encoded(out, ch, set);
            run = i + 1;
        }
    }
    out.append(text.data() + run, text.size() - run);
}

constexpr bool is_ascii_alpha(int c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_hex_digit(int c) {
    return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
constexpr int hex_value(int c) { return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// One step of the WHATWG Encoding Standard's UTF-8 decoder at s[i]: the
// length of a well-formed sequence, or of the ill-formed prefix that the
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

inline bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Step step = utf8_step(s, i);
        if (!step.valid) return false;
        i += step.length;
    }
    return true;
}

}  // namespace url::detail
