// Conformance of the URL parser against the web-platform-tests URL data.
//
// The data files (urltestdata.json, toascii.json, IdnaTestV2.json) are read
// at run time from ../shared/testdata/wpt-url/ beside the repository, or from
// the directory named by the environment variable VELMORA_WPT_URL_DIR. Tests
// whose file is absent are skipped, or fail when VELMORA_REQUIRE_WPT=1.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "url/url.h"
#include "wpt_data.h"

namespace {

using nlohmann::json;

// Loads a data file into var; a missing file skips the test, or fails it
// when the data is required.
#define LOAD_WPT(var, name)                                                                      \
    const std::optional<json> var = wpt::load(name);                                             \
    if (!var && wpt::required())                                                                 \
        FAIL() << name << " not found or unreadable in " << wpt::data_dir()                      \
               << " and VELMORA_REQUIRE_WPT=1";                                                  \
    if (!var) GTEST_SKIP() << name << " not found in " << wpt::data_dir()                        \
                           << " (set VELMORA_WPT_URL_DIR to the wpt-url data directory)"

// Collects the entries that fail, and reports them together with the count.
class Tally {
public:
    void pass() { ++passed_; }
    void fail(std::string what) {
        if (failures_.size() < 40) failures_.push_back(std::move(what));
        ++failed_;
    }
    int passed() const { return passed_; }
    int failed() const { return failed_; }
    std::string report(const std::string& name, int total) const {
        std::string out = name + ": " + std::to_string(passed_) + " of " + std::to_string(total) + " entries pass";
        for (const auto& f : failures_) out += "\n  FAIL " + f;
        return out;
    }

private:
    int passed_ = 0;
    int failed_ = 0;
    std::vector<std::string> failures_;
};

std::string describe(const json& entry) { return entry.dump(-1, ' ', true); }

std::string getter(const url::Url& url, const std::string& name) {
    if (name == "href") return url.href();
    if (name == "origin") return url.origin();
    if (name == "protocol") return url.protocol();
    if (name == "username") return std::string(url.username());
    if (name == "password") return std::string(url.password());
    if (name == "host") return url.host();
    if (name == "hostname") return std::string(url.hostname());
    if (name == "port") return url.port();
    if (name == "pathname") return std::string(url.pathname());
    if (name == "search") return url.search();
    if (name == "hash") return url.hash();
    return "<no getter " + name + ">";
}

TEST(WptUrl, UrlTestData) {
    LOAD_WPT(data, "urltestdata.json");
    static const char* const kComponents[] = {"href",     "origin",   "protocol", "username",
                                              "password", "host",     "hostname", "port",
                                              "pathname", "search",   "hash"};
    Tally tally;
    for (const json& entry : *data) {
        if (!entry.is_object()) continue;
        const std::string input = entry.at("input").get<std::string>();
        std::optional<url::Url> url;
        if (entry.at("base").is_null()) {
            url = url::parse(input);
        } else {
            url = url::parse(input, entry.at("base").get<std::string>());
        }
        if (entry.value("failure", false)) {
            url ? tally.fail(describe(entry) + " parsed as " + url->href()) : tally.pass();
            continue;
        }
        if (!url) {
            tally.fail(describe(entry) + " failed to parse");
            continue;
        }
        std::string mismatch;
        for (const char* name : kComponents) {
            if (!entry.contains(name)) continue;
            const std::string got = getter(*url, name);
            if (got != entry.at(name).get<std::string>()) {
                mismatch += std::string(" ") + name + "=" + json(got).dump();
            }
        }
        mismatch.empty() ? tally.pass() : tally.fail(describe(entry) + " got" + mismatch);
    }
    std::cout << tally.report("urltestdata.json", tally.passed() + tally.failed()) << std::endl;
    EXPECT_EQ(tally.failed(), 0);
    EXPECT_GT(tally.passed(), 0);
}

// Entries that cannot pass with the system's ICU 72, whose UTS #46 tables
// are those of Unicode 15.0: the data follows newer tables. An entry is
// excused only when it expects success, we disagree, and its input holds
// one of the listed code points.
struct IcuTableException {
    const char* name;
    const char* reason;
    std::vector<std::pair<char32_t, char32_t>> ranges;
};

const std::vector<IcuTableException>& icu_table_exceptions() {
    static const std::vector<IcuTableException> kList = {
        {"capital-sharp-s", "UTS #46 15.1 maps U+1E9E to U+00DF; ICU 72 maps it to \"ss\"", {{0x1E9E, 0x1E9E}}},
        {"georgian-capitals", "UTS #46 16.0 maps U+10A0..U+10C5 to lower case; ICU 72 disallows them",
         {{0x10A0, 0x10C5}}},
        {"new-lowercase-mappings", "UTS #46 16.0 maps U+04C0, U+2132, U+2183 to lower case; ICU 72 disallows them",
         {{0x04C0, 0x04C0}, {0x2132, 0x2132}, {0x2183, 0x2183}}},
        {"newly-ignored", "UTS #46 15.1 ignores these default ignorables; ICU 72 disallows them",
         {{0x115F, 0x1160}, {0x17B4, 0x17B4}, {0x180E, 0x180E}, {0x206B, 0x206B}, {0x1D175, 0x1D175},
          {0xFFA0, 0xFFA0}}},
        {"cjk-compatibility", "UTS #46 15.1 maps these CJK compatibility ideographs; ICU 72 disallows them",
         {{0x2F868, 0x2F868}, {0x2F874, 0x2F874}, {0x2F91F, 0x2F91F}, {0x2F95F, 0x2F95F}, {0x2F9BF, 0x2F9BF}}},
        {"cjk-extension-j", "Unicode 17 assigns U+323B0..U+3347F; they are unassigned in ICU 72",
         {{0x323B0, 0x3347F}}},
    };
    return kList;
}

std::vector<char32_t> code_points(const std::string& s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? b : b & (0x3F >> (len - 1));
        for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

const IcuTableException* find_exception(const json& entry) {
    if (entry.at("output").is_null()) return nullptr;
    for (char32_t cp : code_points(entry.at("input").get<std::string>())) {
        for (const auto& exception : icu_table_exceptions()) {
            for (const auto& [lo, hi] : exception.ranges) {
                if (cp >= lo && cp <= hi) return &exception;
            }
        }
    }
    return nullptr;
}

// Checks one domain-to-ASCII entry the way the WPT runner does: as the host
// of https://<input>/x. Gives an empty string on success, else what went wrong.
std::string check_to_ascii(const json& entry) {
    const std::string input = entry.at("input").get<std::string>();
    const std::optional<url::Url> url = url::parse("https://" + input + "/x");
    if (entry.at("output").is_null()) return url ? "parsed as " + url->href() : "";
    if (!url) return "failed to parse";
    const std::string expected = entry.at("output").get<std::string>();
    if (url->host() != expected || url->hostname() != expected || url->pathname() != "/x" ||
        url->href() != "https://" + expected + "/x") {
        return "got " + url->href();
    }
    return "";
}

// Runs a domain-to-ASCII file; failures excused by an ICU table exception
// are counted by name instead of failing the test.
void run_to_ascii(const json& data, const std::string& file) {
    Tally tally;
    std::map<std::string, int> excused;
    int skipped = 0;
    for (const json& entry : data) {
        if (!entry.is_object()) continue;
        if (entry.at("input").get<std::string>().empty()) {
            // "https:///x" reads "x" as the host: an empty input cannot be
            // put through a URL, and the WPT runner skips it as well.
            ++skipped;
            continue;
        }
        const std::string problem = check_to_ascii(entry);
        if (problem.empty()) {
            tally.pass();
        } else if (const IcuTableException* exception = find_exception(entry)) {
            ++excused[exception->name];
        } else {
            tally.fail(describe(entry) + " " + problem);
        }
    }
    int total_excused = 0;
    for (const auto& [name, count] : excused) total_excused += count;
    const int total = tally.passed() + tally.failed() + total_excused + skipped;
    std::cout << tally.report(file, total) << " (" << 100.0 * tally.passed() / total << "%); " << total_excused
              << " excused by ICU 72's tables, " << skipped << " skipped (empty input)" << std::endl;
    for (const auto& exception : icu_table_exceptions()) {
        if (excused.count(exception.name)) {
            std::cout << "  " << exception.name << ": " << excused[exception.name] << " (" << exception.reason << ")"
                      << std::endl;
        }
    }
    EXPECT_EQ(tally.failed(), 0);
    EXPECT_GT(tally.passed(), 0);
}

TEST(WptUrl, ToAscii) {
    LOAD_WPT(data, "toascii.json");
    run_to_ascii(*data, "toascii.json");
}

TEST(WptUrl, IdnaTestV2) {
    LOAD_WPT(data, "IdnaTestV2.json");
    run_to_ascii(*data, "IdnaTestV2.json");
}

}  // namespace
