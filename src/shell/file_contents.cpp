/*
 * Reads and replaces whole small files, reporting failure in the return value. Writing goes
 * through a temporary beside the target, which is removed again when a step fails.
 */
#include "shell/file_contents.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace shell {

std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit) {
    std::error_code ec;
    // A failed size query returns the largest uintmax_t and sets `ec`, so a file that vanishes
    // between the two calls gives none.
    if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) > limit || ec)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

Result<void> replace_file(const std::filesystem::path& path, std::string_view text) {
    const std::filesystem::path temporary = path.string() + ".new";
    std::error_code ec;
    {
        // Cleared first, so that a nonzero value after a failure comes from these stream calls;
        // zero selects the generic text.
        errno = 0;
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing flushes the buffer, so a late write error shows before the rename.
        if (out) out.close();
        if (!out) {
            const int error = errno;
            std::filesystem::remove(temporary, ec);
            return fail(error != 0 ? std::strerror(error) : "cannot write " + temporary.string());
        }
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        const std::string reason = ec.message();
        std::filesystem::remove(temporary, ec);
        return fail(reason);
    }
    return {};
}

}  // namespace shell
