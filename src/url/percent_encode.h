// Percent-encode sets, percent-encoding and percent-decoding. Internal to
// the url library.
//
// https://url.spec.whatwg.org/#percent-encoded-bytes
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace url::detail {

// A percent-encode set as one flag per byte.
//
// NOTE: the standard's sets hold code points, and UTF-8 percent-encoding a
// code point encodes each byte of its UTF-8 form. Every set contains all
// code points above U+007E ("Assert: percentEncodeSet includes all
// non-ASCII code points"), so every byte >= 0x80 is in every set here, and
// encoding the UTF-8 bytes one by one gives the same output as encoding the
// code points they spell.
using EncodeSet = std::array<bool, 256>;

// https://url.spec.whatwg.org/#c0-control-percent-encode-set
// "the C0 controls and all code points greater than U+007E (~)."
constexpr EncodeSet make_c0_control_set() {
    EncodeSet s{};
    for (int i = 0; i < 0x20; ++i) s[i] = true;
    for (int i = 0x7F; i < 256; ++i) s[i] = true;
    return s;
}

// A set extended by a few ASCII code points.
constexpr EncodeSet with(EncodeSet s, std::string_view extra) {
    for (char ch : extra) s[static_cast<unsigned char>(ch)] = true;
    return s;
}

inline constexpr EncodeSet kC0ControlSet = make_c0_control_set();
// https://url.spec.whatwg.org/#fragment-percent-encode-set
inline constexpr EncodeSet kFragmentSet = with(kC0ControlSet, " \"<>`");
// https://url.spec.whatwg.org/#query-percent-encode-set
inline constexpr EncodeSet kQuerySet = with(kC0ControlSet, " \"#<>");
// https://url.spec.whatwg.org/#special-query-percent-encode-set
inline constexpr EncodeSet kSpecialQuerySet = with(kQuerySet, "'");
// https://url.spec.whatwg.org/#path-percent-encode-set
inline constexpr EncodeSet kPathSet = with(kQuerySet, "?^`{}");
// https://url.spec.whatwg.org/#userinfo-percent-encode-set
inline constexpr EncodeSet kUserinfoSet = with(kPathSet, "/:;=@[\\]^|");
// https://url.spec.whatwg.org/#component-percent-encode-set
inline constexpr EncodeSet kComponentSet = with(kUserinfoSet, "$%&+,");

// https://url.spec.whatwg.org/#utf-8-percent-encode (one byte of a code point)
// A byte in the set becomes https://url.spec.whatwg.org/#percent-encode:
// "U+0025 (%), followed by two ASCII upper hex digits representing byte".
inline void append_encoded(std::string& out, unsigned char ch, const EncodeSet& set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (set[ch]) {
        const char enc[3] = {'%', kHex[ch >> 4], kHex[ch & 15]};
        out.append(enc, 3);
    } else {
        out.push_back(static_cast<char>(ch));
    }
}

// https://url.spec.whatwg.org/#string-utf-8-percent-encode
// OPTIMIZATION: runs of bytes outside the set are copied in one go; the
// output is the same as appending byte by byte.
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

// https://url.spec.whatwg.org/#string-percent-decode
// Writes the decoded bytes of in (already UTF-8) to out.
void percent_decode(std::string_view in, std::string& out);

}  // namespace url::detail
