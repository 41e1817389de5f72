// Percent-decoding.
//
// https://url.spec.whatwg.org/#percent-encoded-bytes
#include "url/percent_encode.h"

#include "url/code_points.h"

namespace url::detail {

// https://url.spec.whatwg.org/#percent-decode
// "If byte is 0x25 (%) and the next two bytes after byte in input are not
// [ASCII hex digits], append byte to output." Otherwise the two digits are
// one byte of output.
//
// NOTE: the string form first UTF-8 encodes its input; ours already is UTF-8.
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

}  // namespace url::detail
