#include "shell/downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace shell {

std::string safe_download_name(std::string_view suggested) {
    std::string name(suggested);
    if (auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
    std::erase(name, '\0');
    if (name.empty() || name == "." || name == "..") name = "download";
    return name;
}

Result<std::filesystem::path> claim_download_path(const std::filesystem::path& dir, std::string_view suggested) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail(ec.message());

    const std::filesystem::path name(safe_download_name(suggested));
    // "report.tar.gz" keeps ".gz" as its extension: "report.tar (1).gz" is what
    // common file managers do as well.
    const std::string stem = name.stem().string();
    const std::string ext = name.extension().string();
    for (int n = 0; n < 10000; ++n) {
        const std::filesystem::path candidate =
            dir / (n == 0 ? name.string() : stem + " (" + std::to_string(n) + ")" + ext);
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST) return fail(std::strerror(errno));
    }
    return fail("no free file name for " + name.string());
}

void remove_if_empty(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0 && !ec)
        std::filesystem::remove(path, ec);
}

}  // namespace shell
