#include "shell/notice.h"

#include <glib.h>

#include <memory>

namespace shell {

std::string file_uri(const std::filesystem::path& path) {
    std::unique_ptr<gchar, decltype(&g_free)> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr), g_free);
    return uri ? std::string(uri.get()) : std::string();
}

std::optional<std::size_t> notice_giving_way(const std::vector<bool>& lasting, std::size_t limit) {
    if (lasting.size() < limit) return std::nullopt;
    for (std::size_t i = 0; i < lasting.size(); ++i)
        if (!lasting[i]) return i;
    return std::nullopt;
}

}  // namespace shell
