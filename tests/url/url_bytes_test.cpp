// What the WPT data cannot express: the parser takes UTF-8 bytes, so
// ill-formed sequences and embedded NULs must be read the way the Encoding
// Standard's UTF-8 decoder reads them (each ill-formed part is one U+FFFD).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "url/url.h"

namespace {

using namespace std::string_literals;

TEST(UrlBytes, IllFormedUtf8ReadsAsReplacementCharacters) {
    const std::string fffd = "%EF%BF%BD";
    struct Case {
        std::string input;
        std::string href;  // empty: parsing fails
    };
    const std::vector<Case> cases = {
        {"http://h/\xFF", "http://h/" + fffd},
        {"http://h/\xE2\x82", "http://h/" + fffd},                     // truncated sequence: one U+FFFD
        {"http://h/\xED\xA0\x80", "http://h/" + fffd + fffd + fffd},  // a surrogate: three
        {"http://h/\xF0\x9F\x98" "a", "http://h/" + fffd + "a"},
        {"http://h/?\xC0\xAF#\x80", "http://h/?" + fffd + fffd + "#" + fffd},
        {"http://h/\xE2\x82\t\xAC", "http://h/" + fffd + fffd},  // decoding comes before tab removal
        {"http://h/a\0b"s, "http://h/a%00b"},
        {"sc:\xFF", "sc:" + fffd},
        {"http://\xFF/", ""},    // U+FFFD is never a valid domain code point
        {"http://h\0/"s, ""},    // NUL is a forbidden host code point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        const std::optional<url::Url> url = url::parse(c.input);
        if (c.href.empty()) {
            EXPECT_FALSE(url.has_value()) << url->href();
        } else {
            ASSERT_TRUE(url.has_value());
            EXPECT_EQ(url->href(), c.href);
        }
    }
}

}  // namespace
