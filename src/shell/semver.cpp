/*
 * Splits a version text into three numbers, a pre-release and a build part, checks each, and can
 * join them again. SemVer::parse() cuts from the back, build part first, then hands the pieces to
 * parse_number() and check_identifiers(). Their failures come back as values, and parse() wraps
 * the first one in a message quoting the whole input.
 */
#include "shell/semver.h"

#include <charconv>

namespace shell {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// True for an empty text too, so parse_number() tests for that itself.
bool all_digits(std::string_view s) {
    for (char c : s)
        if (!is_digit(c)) return false;
    return true;
}

Result<std::uint64_t> parse_number(std::string_view s, std::string_view what) {
    if (s.empty() || !all_digits(s)) return fail(std::string(what) + " is not a number");
    if (s.size() > 1 && s[0] == '0') return fail(std::string(what) + " has a leading zero");
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // Only digits get this far, so what fails here is a value above 18446744073709551615, the most
    // 64 bits hold.
    if (ec != std::errc() || end != s.data() + s.size()) return fail(std::string(what) + " is too large");
    return n;
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty. Numeric
// identifiers of a pre-release must not have leading zeros; build metadata
// identifiers may.
Result<void> check_identifiers(std::string_view s, std::string_view what, bool numeric_without_leading_zero) {
    std::size_t start = 0;
    while (true) {
        std::size_t dot = s.find('.', start);
        std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (id.empty()) return fail(std::string(what) + " has an empty identifier");
        for (char c : id)
            if (!is_identifier_char(c)) return fail(std::string(what) + " holds a character other than 0-9, A-Z, a-z and -");
        // "01" fails here, while "0", "10" and "01a" pass: the last is not all digits, so it is no
        // number.
        if (numeric_without_leading_zero && id.size() > 1 && id[0] == '0' && all_digits(id))
            return fail(std::string(what) + " has a numeric identifier with a leading zero");
        if (dot == std::string_view::npos) return {};
        // After a trailing dot this is the text's length, where substr() gives an empty
        // identifier: "a." fails in the next round.
        start = dot + 1;
    }
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
    auto invalid = [&](const std::string& why) {
        return fail("\"" + std::string(text) + "\" is not a semantic version: " + why);
    };

    // The build part starts at the first '+'; the pre-release part at the first
    // '-' before it ('-' is also a character of identifiers after that).
    std::string_view rest = text;
    std::string_view build;
    // Kept apart from the text so that "1.2.3+" is refused for its empty identifier rather than
    // read as having no build part.
    bool has_build = false;
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        build = rest.substr(plus + 1);
        rest = rest.substr(0, plus);
        has_build = true;
    }
    std::string_view pre;
    bool has_pre = false;
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        pre = rest.substr(dash + 1);
        rest = rest.substr(0, dash);
        has_pre = true;
    }

    SemVer v;
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    const char* names[] = {"major version", "minor version", "patch version"};
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        std::size_t dot = rest.find('.', start);
        if ((i < 2) == (dot == std::string_view::npos))
            return invalid("expected MAJOR.MINOR.PATCH");
        auto n = parse_number(rest.substr(start, i < 2 ? dot - start : std::string_view::npos), names[i]);
        if (!n) return invalid(n.error());
        *parts[i] = *n;
        // After the third number dot is npos and this wraps to 0, which nothing reads.
        start = dot + 1;
    }

    if (has_pre) {
        if (auto r = check_identifiers(pre, "pre-release", true); !r) return invalid(r.error());
        v.pre_release = std::string(pre);
    }
    if (has_build) {
        if (auto r = check_identifiers(build, "build metadata", false); !r) return invalid(r.error());
        v.build = std::string(build);
    }
    return v;
}

std::string SemVer::to_string() const {
    std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty()) s += "-" + pre_release;
    if (!build.empty()) s += "+" + build;
    return s;
}

}  // namespace shell
