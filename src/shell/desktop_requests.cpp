/*
 * Turns what the desktop hands over into a compose address and a list of local files. An action
 * first becomes a mailto: URI, which then takes two separate routes: compose_address filters it
 * and fills the template, while mail_attachments needs the unfiltered URI, as the filter drops the
 * fields it reads. check_files sorts such a list by what opens. No state is shared between calls.
 */
#include "shell/desktop_requests.h"

#include <algorithm>
#include <fstream>

#include "shell/navigation.h"
#include "shell/protocol_handlers.h"
#include "url/percent_encode.h"
#include "url/url.h"

namespace shell {

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 text pass through intact.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string decoded(std::string_view text) {
    std::string out;
    url::detail::percent_decode(text, out);
    return out;
}

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The local file a field's value names, or nothing.
std::optional<std::filesystem::path> local_file(const std::string& value) {
    // A plain path skips the URL parser, so a '?' or '#' in a file name stays part of it.
    if (value.starts_with('/')) return std::filesystem::path(value);
    if (lower(value.substr(0, 5)) != "file:") return std::nullopt;
    auto parsed = url::parse(value);
    // A file of another machine is none of this one's.
    if (!parsed || parsed->scheme() != "file" || !(parsed->hostname().empty() || parsed->hostname() == "localhost"))
        return std::nullopt;
    std::string path = decoded(parsed->pathname());
    if (!path.starts_with('/')) return std::nullopt;
    return std::filesystem::path(path);
}

}  // namespace

bool is_mail_uri(std::string_view uri) {
    auto parsed = url::parse(uri);
    return parsed && parsed->scheme() == "mailto";
}

std::optional<std::string> action_uri(std::string_view action) {
    // A message to nobody yet: the server's compose page with empty fields.
    if (action == kNewMessageAction) return std::string("mailto:");
    return std::nullopt;
}

std::optional<std::string> compose_address(std::string_view url_template, std::string_view mail_uri) {
    if (!is_mail_uri(mail_uri)) return std::nullopt;
    auto kept = external_link_target(mail_uri);
    if (!kept) return std::nullopt;
    return handler_target(url_template, *kept);
}

std::vector<std::filesystem::path> mail_attachments(std::string_view mail_uri) {
    std::vector<std::filesystem::path> files;
    if (!is_mail_uri(mail_uri)) return files;
    const auto question = mail_uri.find('?');
    if (question == std::string_view::npos) return files;
    std::string_view query = mail_uri.substr(question + 1);
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        const auto end = query.find('&');
        const std::string_view field = query.substr(0, end);
        const auto equals = field.find('=');
        if (equals != std::string_view::npos) {
            // Decoding comes before lowering, so "%41ttach" also matches "attach".
            const std::string name = trimmed(lower(decoded(field.substr(0, equals))));
            if (name == "attach" || name == "attachment") {
                auto file = local_file(decoded(field.substr(equals + 1)));
                // Duplicates are found by comparing paths as spelled; the first one keeps its
                // place.
                if (file && std::find(files.begin(), files.end(), *file) == files.end()) files.push_back(*file);
            }
        }
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return files;
}

FileCheck check_files(const std::vector<std::filesystem::path>& files) {
    FileCheck check;
    for (const auto& file : files) {
        std::error_code ec;
        // The type is checked first because opening a named pipe could block; with the error code,
        // a missing file counts as unreadable instead of throwing.
        const bool readable = std::filesystem::is_regular_file(file, ec) && std::ifstream(file, std::ios::binary).is_open();
        (readable ? check.readable : check.unreadable).push_back(file);
    }
    return check;
}

}  // namespace shell
