// url-inspect: a developer tool to compare the URL parser with another
// implementation from a shell.
//
// Reads lines from standard input, each a JSON string literal holding one
// input, and writes one JSON line per input: the URL API's components, or
// {"failure": true}. With --normalize it writes {"ok": "<address>"} or
// {"error": "<message>"} from normalize_server_url instead.
#include <cstring>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/server_url.h"
#include "url/url.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

ordered_json inspect(const std::string& input) {
    const std::optional<url::Url> url = url::parse(input);
    if (!url) return {{"failure", true}};
    return {
        {"href", url->href()},         {"protocol", url->protocol()}, {"username", url->username()},
        {"password", url->password()}, {"host", url->host()},         {"hostname", url->hostname()},
        {"port", url->port()},         {"pathname", url->pathname()}, {"search", url->search()},
        {"hash", url->hash()},
    };
}

ordered_json normalize(const std::string& input) {
    const shell::Result<std::string> result = velmora::normalize_server_url(input);
    if (!result) return {{"error", result.error()}};
    return {{"ok", result.value()}};
}

}  // namespace

int main(int argc, char** argv) {
    bool normalize_mode = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--normalize") == 0) {
            normalize_mode = true;
        } else {
            std::cerr << "usage: url-inspect [--normalize] < lines-of-json-strings\n";
            return 2;
        }
    }
    int status = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        ordered_json out;
        try {
            const json value = json::parse(line);
            if (!value.is_string()) throw std::invalid_argument("not a JSON string");
            const std::string input = value.get<std::string>();
            out = normalize_mode ? normalize(input) : inspect(input);
        } catch (const std::exception& e) {
            // Keep one output line per input line.
            out = {{"input_error", e.what()}};
            status = 1;
        }
        std::cout << out.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
    }
    return status;
}
