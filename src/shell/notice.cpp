#include "shell/notice.h"

#include <string_view>

namespace shell {

namespace {

// What a file: URI keeps of a path as it is (as GLib's g_filename_to_uri
// does): letters, digits and "!$&'()*+,-./:=@_~"; every other byte is
// percent-encoded.
bool kept_in_file_uri(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!$&'()*+,-./:=@_~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string file_uri(const std::filesystem::path& path) {
    if (!path.is_absolute()) return {};
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // The path as the system takes it: up to its first NUL.
    for (const char* p = path.c_str(); *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (kept_in_file_uri(c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    return uri;
}

std::optional<std::size_t> notice_giving_way(const std::vector<bool>& lasting, std::size_t limit) {
    if (lasting.size() < limit) return std::nullopt;
    for (std::size_t i = 0; i < lasting.size(); ++i)
        if (!lasting[i]) return i;
    return std::nullopt;
}

}  // namespace shell
