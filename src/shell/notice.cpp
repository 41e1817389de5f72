#include "shell/notice.h"

#include <glib.h>

#include <memory>

namespace shell {

std::string file_uri(const std::filesystem::path& path) {
    std::unique_ptr<gchar, decltype(&g_free)> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr), g_free);
    return uri ? std::string(uri.get()) : std::string();
}

}  // namespace shell
