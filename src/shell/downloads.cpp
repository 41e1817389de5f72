#include "shell/downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace shell {

namespace {

// The longest counter a claim adds, " (9999)".
constexpr int kLastCounter = 9999;
constexpr size_t kCounterRoom = 7;
// Longer than any real extension: such a tail counts as part of the name.
constexpr size_t kLongestExtension = 32;
// When the directory's file system does not say.
constexpr size_t kDefaultNameMax = 255;

// `text` cut to at most `max_bytes` bytes, never inside a UTF-8 sequence.
std::string utf8_prefix(const std::string& text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

size_t name_max(const std::filesystem::path& dir) {
    long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : kDefaultNameMax;
}

struct NameParts {
    std::string stem;       // what the counter follows
    std::string extension;  // with its dot, or empty
};

// Splits a file name for numbering. A name too long to take the longest
// counter within `limit` bytes loses characters from the end of its stem;
// the extension stays, so the file still opens with the right program.
NameParts fit_name(const std::string& name, size_t limit) {
    const std::filesystem::path path(name);
    NameParts parts{path.stem().string(), path.extension().string()};
    if (parts.stem.size() + parts.extension.size() + kCounterRoom <= limit) return parts;
    // At least a few bytes of stem must remain beside the extension.
    if (parts.extension.size() > kLongestExtension || parts.extension.size() + kCounterRoom + 4 > limit)
        parts = {name, ""};
    const size_t reserved = kCounterRoom + parts.extension.size();
    parts.stem = utf8_prefix(parts.stem, limit > reserved ? limit - reserved : 0);
    return parts;
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
    std::string name(suggested);
    if (auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
    std::erase(name, '\0');
    if (name.empty() || name == "." || name == "..") name = "download";
    return name;
}

Result<std::filesystem::path> claim_download_path(const std::filesystem::path& dir, std::string_view suggested,
                                                  std::size_t spare) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail(ec.message());

    // "report.tar.gz" keeps ".gz" as its extension: "report.tar (1).gz" is what
    // common file managers do as well.
    const size_t limit = name_max(dir);
    const NameParts name = fit_name(safe_download_name(suggested), limit > spare ? limit - spare : 0);
    for (int n = 0; n <= kLastCounter; ++n) {
        const std::filesystem::path candidate =
            dir / (n == 0 ? name.stem + name.extension : name.stem + " (" + std::to_string(n) + ")" + name.extension);
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST) return fail(std::strerror(errno));
    }
    return fail("every numbered name is taken: " + name.stem + name.extension);
}

NoticeReason settle_download(const std::filesystem::path& file, std::optional<std::uintmax_t> announced) {
    const std::string name = file.filename().string();
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) return DownloadFailed{name, DownloadFailed::Reason::Destination};  // nothing there to open
    if (announced && size < *announced) {
        std::filesystem::remove(file, ec);
        return DownloadFailed{name, DownloadFailed::Reason::Network};
    }
    return DownloadFinished{file};
}

void remove_if_empty(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0 && !ec)
        std::filesystem::remove(path, ec);
}

}  // namespace shell
