// Loading of the web-platform-tests URL data for the url tests and tools.
#pragma once

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace wpt {

// The data directory: $VELMORA_WPT_URL_DIR when set, otherwise the shared
// test data beside the repository (passed in at build time).
inline std::string data_dir() {
    if (const char* env = std::getenv("VELMORA_WPT_URL_DIR"); env != nullptr && *env != '\0') return env;
    return VELMORA_WPT_URL_DEFAULT_DIR;
}

// JavaScript hands the URL parser a USVString, so a lone surrogate escape
// in the data stands for U+FFFD; the JSON reader would reject it instead.
inline std::string replace_lone_surrogates(const std::string& text) {
    auto code_at = [&](std::size_t i) -> long {
        if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
        return std::strtol(text.substr(i + 2, 4).c_str(), nullptr, 16);
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\\') {
            out.push_back(text[i++]);
            continue;
        }
        const long code = code_at(i);
        if (code >= 0xD800 && code <= 0xDBFF) {
            const long low = code_at(i + 6);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out.append(text, i, 12);
                i += 12;
            } else {
                out.append("\\uFFFD");
                i += 6;
            }
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            out.append("\\uFFFD");
            i += 6;
        } else {
            // Any other escape, kept whole so an escaped backslash is not
            // read as the start of another escape.
            const std::size_t len = code >= 0 ? 6 : 2;
            out.append(text, i, len);
            i += len;
        }
    }
    return out;
}

// Whether missing data is an error rather than a reason to skip: set
// VELMORA_REQUIRE_WPT=1 where the data must be present (CI does).
inline bool required() {
    const char* env = std::getenv("VELMORA_REQUIRE_WPT");
    return env != nullptr && std::string(env) == "1";
}

// Reads one data file; nullopt when it is absent or unreadable.
inline std::optional<nlohmann::json> load(const std::string& name) {
    std::ifstream file(data_dir() + "/" + name, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    try {
        return nlohmann::json::parse(replace_lone_surrogates(text.str()));
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace wpt
