#include "shell/navigation.h"

#include <algorithm>
#include <iterator>

#include "shell/builtin_origin.h"
#include "shell/page_requests.h"
#include "url/url.h"

namespace shell {

namespace {

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool is_mailto(std::string_view url) { return url.size() >= 7 && ascii_iequals(url.substr(0, 7), "mailto:"); }

}  // namespace

// Any address of our scheme, the built-in page's or not: the scheme handler
// answers them all.
bool has_builtin_scheme(std::string_view url) {
    auto parsed = url::parse(url);
    return parsed && parsed->scheme() == kBuiltinScheme;
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A mailto header field's name as a mail program reads it: percent-decoded,
// without surrounding blanks, in lower case.
std::string header_name(std::string_view field) {
    std::string name;
    for (std::size_t i = 0; i < field.size(); ++i) {
        char c = field[i];
        if (c == '%' && i + 2 < field.size() && hex_value(field[i + 1]) >= 0 && hex_value(field[i + 2]) >= 0) {
            c = static_cast<char>(hex_value(field[i + 1]) * 16 + hex_value(field[i + 2]));
            i += 2;
        }
        name += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const auto first = name.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
}

// Mail programs attach the local file that such a field names: a page must
// never get to choose one. Some take ";" between fields as well as "&"
// (RFC 6068), so a field is looked at in its ";" pieces too.
bool names_a_file(std::string_view field) {
    while (true) {
        const auto end = field.find(';');
        const std::string_view piece = field.substr(0, end);
        const std::string name = header_name(piece.substr(0, piece.find('=')));
        if (name == "attach" || name == "attachment") return true;
        if (end == std::string_view::npos) return false;
        field.remove_prefix(end + 1);
    }
}

// The mailto query without the fields that name files; the others as they were.
std::string without_attachments(std::string_view query) {
    std::string kept;
    while (true) {
        const auto end = query.find('&');
        const std::string_view field = query.substr(0, end);
        if (!field.empty() && !names_a_file(field)) {
            if (!kept.empty()) kept += '&';
            kept += field;
        }
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return kept;
}

}  // namespace

NavigationVerdict decide_navigation(const Navigation& navigation) {
    // The built-in page holds the app's commands: only the app brings a
    // window there, and only one the app opened itself. A page (or a frame
    // of it, or the opener of a pop-out) that could send a window there
    // could put the trusted page in front of the user at will.
    if (has_builtin_scheme(navigation.target) && (!navigation.app_load || navigation.secondary_window))
        return NavigationVerdict::ignore();
    // A mailto link would otherwise unload the mail interface for an address
    // the web view cannot show: it goes to the user's mail program instead,
    // and only when the user clicked it.
    if (is_mailto(navigation.target)) {
        auto target = navigation.user_gesture ? external_link_target(navigation.target) : std::nullopt;
        return target ? NavigationVerdict::open_externally(std::move(*target)) : NavigationVerdict::ignore();
    }
    return NavigationVerdict::allow();
}

NavigationVerdict decide_new_window(std::string_view target, bool inside) {
    if (inside) return NavigationVerdict::open_inside();
    // Other origins get no window of the app: web and mail addresses go to the
    // user's default browser or mail program, anything else is dropped.
    auto external = external_link_target(target);
    return external ? NavigationVerdict::open_externally(std::move(*external)) : NavigationVerdict::ignore();
}

std::string new_window_origin(std::string_view target, std::string_view opener_origin) {
    if (target.empty() || target == "about:blank") return std::string(opener_origin);
    return origin_of(target);
}

ResponseVerdict decide_response(const Response& response, bool secondary_window) {
    // A remote page may frame the built-in page; only the top document of a
    // primary window (one the manifest lists) may be one of ours.
    if (!response.main_resource || secondary_window) {
        if (has_builtin_scheme(response.url)) return ResponseVerdict::Ignore;
        if (!response.main_resource) return ResponseVerdict::Show;
    }
    if (is_attachment(response.content_disposition) || !response.mime_type_supported) return ResponseVerdict::Download;
    // No content: the web view keeps what it shows, so nothing would change.
    if (response.status == 204 || response.status == 205) return ResponseVerdict::Ignore;
    return ResponseVerdict::Show;
}

std::optional<std::string> external_link_target(std::string_view url) {
    auto parsed = url::parse(url);
    if (!parsed) return std::nullopt;
    const std::string_view scheme = parsed->scheme();
    // A mailto address without a recipient still opens a blank message;
    // anything else (file, javascript, data, our own scheme…) never leaves the app.
    if (scheme != "http" && scheme != "https" && scheme != "mailto") return std::nullopt;
    if (scheme == "mailto" && parsed->query()) {
        const std::string query = without_attachments(*parsed->query());
        const std::optional<std::string> fragment = parsed->fragment();
        parsed->clear_query();
        parsed->clear_fragment();
        std::string href = parsed->href();
        if (!query.empty()) href += "?" + query;
        if (fragment) href += "#" + *fragment;
        return href;
    }
    return parsed->href();
}

bool is_refused_port(int port) {
    // https://fetch.spec.whatwg.org/#port-blocking
    static constexpr int kBad[] = {0,    1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,
                                   25,   37,   42,   43,   53,   69,   77,   79,   87,   95,   101,  102,  103,
                                   104,  109,  110,  111,  113,  115,  117,  119,  123,  135,  137,  139,  143,
                                   161,  179,  389,  427,  465,  512,  513,  514,  515,  526,  530,  531,  532,
                                   540,  548,  554,  556,  563,  587,  601,  636,  989,  990,  993,  995,  1719,
                                   1720, 1723, 2049, 3659, 4045, 4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667,
                                   6668, 6669, 6679, 6697, 10080};
    return std::find(std::begin(kBad), std::end(kBad), port) != std::end(kBad);
}

std::optional<int> refused_port(std::string_view url) {
    auto parsed = url::parse(url);
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) return std::nullopt;
    const std::string text = parsed->port();
    if (text.empty()) return std::nullopt;  // the scheme's own, never a bad one
    int port = 0;
    for (char c : text) port = port * 10 + (c - '0');
    if (!is_refused_port(port)) return std::nullopt;
    return port;
}

bool is_network_failure(LoadFailure::Kind kind) {
    using Kind = LoadFailure::Kind;
    return kind == Kind::Unreachable || kind == Kind::NameNotFound || kind == Kind::TimedOut;
}

bool is_attachment(std::string_view value) {
    // RFC 6266: the disposition type is the first token, compared without case.
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    const auto end = value.find_first_of("; \t");
    return ascii_iequals(value.substr(0, end), "attachment");
}

}  // namespace shell
