// The shell's questions about files (shell/platform_files.h), asked of Linux.
#include "shell/platform_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace shell {

namespace {

std::filesystem::file_type type_of(mode_t mode) {
    using std::filesystem::file_type;
    if (S_ISREG(mode)) return file_type::regular;
    if (S_ISDIR(mode)) return file_type::directory;
    // Matches only when the mode came from lstat, since stat follows links.
    if (S_ISLNK(mode)) return file_type::symlink;
    if (S_ISFIFO(mode)) return file_type::fifo;
    if (S_ISSOCK(mode)) return file_type::socket;
    if (S_ISCHR(mode)) return file_type::character;
    if (S_ISBLK(mode)) return file_type::block;
    return file_type::unknown;
}

}  // namespace

// Any failure gives nullopt, whether the path is missing or a directory on the way may not be
// searched. With through_link false, a link is described itself, so a dangling one still has
// facts.
std::optional<FileFacts> file_facts(const std::filesystem::path& path, bool through_link) {
    struct stat st {};
    if ((through_link ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return std::nullopt;
    FileFacts facts;
    // Device and inode together identify a file, so two hard links to it have equal identities; an
    // inode number alone may recur on another device.
    facts.identity = {static_cast<std::uintmax_t>(st.st_dev), static_cast<std::uintmax_t>(st.st_ino)};
    facts.type = type_of(st.st_mode);
    facts.size = static_cast<std::uintmax_t>(st.st_size);
    facts.modified = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return facts;
}

std::optional<std::size_t> longest_file_name(const std::filesystem::path& dir) {
    const long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    // pathconf answers -1 both for an error and for no fixed limit; the caller gets nullopt for
    // either.
    if (limit <= 0) return std::nullopt;
    return static_cast<std::size_t>(limit);
}

// The process's umask still takes bits away from `mode`: 0666 under umask 022 makes a 0644 file.
Result<NewFile> create_new_file(const std::filesystem::path& path, std::filesystem::perms mode) {
    // O_EXCL: made here, or not at all (a link at the name counts as taken).
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          static_cast<mode_t>(mode & std::filesystem::perms::mask));
    if (fd >= 0) {
        ::close(fd);
        return NewFile::Made;
    }
    if (errno == EEXIST) return NewFile::Taken;
    return fail(std::strerror(errno));
}

// Compares the file's resolved path with the links in /proc/<pid>/fd.
bool open_in_any_process(const std::filesystem::path& file) {
    std::error_code ec;
    const auto target = std::filesystem::weakly_canonical(file, ec);
    if (ec) return false;
    for (std::filesystem::directory_iterator procs("/proc", ec), end; !ec && procs != end; procs.increment(ec)) {
        const std::string pid = procs->path().filename().string();
        // Only the all-digit names in /proc are processes.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code fd_ec;
        // Has an error code of its own, so a process that has ended or whose descriptors may not
        // be read ends this inner loop only. A false result therefore covers just the processes
        // that could be looked into.
        for (std::filesystem::directory_iterator fds(procs->path() / "fd", fd_ec); !fd_ec && fds != end;
             fds.increment(fd_ec)) {
            std::error_code link_ec;
            if (std::filesystem::read_symlink(fds->path(), link_ec) == target) return true;
        }
    }
    return false;
}

}  // namespace shell
