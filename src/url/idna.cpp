// Domain to ASCII through ICU's UTS #46 implementation.
//
// https://url.spec.whatwg.org/#idna
// https://www.unicode.org/reports/tr46/#ToASCII
#include "url/idna.h"

#include <unicode/uidna.h>

#include <cstdint>
#include <limits>

#include "url/code_points.h"

namespace url::detail {
namespace {

// "Unicode ToASCII with domain_name set to domain, CheckHyphens set to
// beStrict, CheckBidi set to true, CheckJoiners set to true,
// UseSTD3ASCIIRules set to beStrict, Transitional_Processing set to false,
// VerifyDnsLength set to beStrict, and IgnoreInvalidPunycode set to false."
//
// NOTE: ICU has no switches for CheckHyphens and VerifyDnsLength: it always
// checks them and reports them as errors of their own, which
// kIgnoredIdnaErrors masks. Leaving out UIDNA_USE_STD3_RULES is
// UseSTD3ASCIIRules false; IgnoreInvalidPunycode false is ICU's behaviour.
const UIDNA* uts46() {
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

// The errors that CheckHyphens and VerifyDnsLength would report (empty
// labels are part of VerifyDnsLength); beStrict is false, so they are off.
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// https://www.unicode.org/reports/tr46/#ToASCII through ICU; false when it
// records an error.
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

}  // namespace

// https://url.spec.whatwg.org/#concept-domain-to-ascii (beStrict false)
bool domain_to_ascii(std::string_view domain, std::string& out) {
    bool ascii = true;
    for (char ch : domain) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
    if (ascii) {
        // OPTIMIZATION: an ASCII domain does not go through ToASCII; it is
        // only ASCII-lowercased. For labels without an "xn--" prefix that is
        // what ToASCII does anyway. NOTE: labels that do start with "xn--"
        // are kept as they are even when they are not valid Punycode, where
        // ToASCII would fail: the current WPT data requires this (toascii.json's
        // "Invalid Punycode" cases: "xn--a" gives "xn--a", "xn--a.xn--zca"
        // gives itself), and the forbidden-code-point checks below still apply.
        out.resize(domain.size());
        for (std::size_t i = 0; i < domain.size(); ++i) out[i] = ascii_lower(domain[i]);
    } else if (!is_valid_utf8(domain) || !unicode_to_ascii(domain, out)) {
        // NOTE: the host parser UTF-8 decodes the percent-decoded bytes, and
        // an ill-formed sequence decodes to U+FFFD, which ToASCII never
        // accepts; so failing on ill-formed UTF-8 here gives the same result
        // ("UTF-8 decode without BOM or fail ... coupled with an early return").
        return false;
    }
    // "If result is the empty string, domain-to-ASCII validation error, return failure."
    if (out.empty()) return false;
    // "If result contains a forbidden domain code point, ... return failure."
    for (char ch : out) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(ch))) return false;
    }
    return true;
}

}  // namespace url::detail
