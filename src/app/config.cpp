#include "app/config.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "app/server_url.h"
#include "url/url.h"

namespace velmora {

namespace {

using nlohmann::json;

constexpr std::string_view kFileName = "desktop.json";
constexpr std::string_view kKey = "server_url";
constexpr std::string_view kNegotiateKey = "negotiate_servers";
constexpr std::string_view kCertificateIssuerKey = "client_certificate_issuer";
constexpr std::string_view kCertificateUriKey = "client_certificate_pkcs11";

// Far more than any real server address needs; anything larger is not a
// settings file and is not read at all.
constexpr size_t kMaxFileSize = 64 * 1024;

// Names drawn before the writer gives up on a directory full of them.
constexpr int kTempNameAttempts = 100;

std::string os_error(int err) { return std::generic_category().message(err); }

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes now so that a late write error reported by close() is seen.
    int close() { return ::close(std::exchange(fd_, -1)); }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The file's text, or nothing when it is not a regular file of at most
// kMaxFileSize bytes or cannot be read.
std::optional<std::string> read_settings_text(const std::filesystem::path& path) {
    // Only a regular file is opened at all: opening a FIFO waits for a writer,
    // and opening a device can have effects of its own. A symlink to a regular
    // file is fine.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    // Something else may take the name between stat and open: O_NONBLOCK keeps
    // a FIFO from blocking the open, and the opened file is checked again.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > static_cast<off_t>(kMaxFileSize))
        return std::nullopt;

    // One byte more than the limit, so that a file growing under us is refused
    // rather than read without end.
    std::string text(kMaxFileSize + 1, '\0');
    size_t length = 0;
    while (length < text.size()) {
        ssize_t n = ::read(fd.get(), text.data() + length, text.size() - length);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        length += static_cast<size_t>(n);
    }
    if (length > kMaxFileSize) return std::nullopt;
    text.resize(length);
    return text;
}

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kDrawnLength = 6;

std::string draw_temp_name() {
    const auto size = static_cast<gint32>(kAlphabet.size());
    std::string drawn(kDrawnLength, ' ');
    for (char& c : drawn) c = kAlphabet[static_cast<size_t>(g_random_int_range(0, size))];
    return drawn;
}

// The writer's temporary file beside desktop.json: a name nobody else uses,
// removed again unless it was renamed into place.
class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        // Removed while still locked: never another writer's file of the same name.
        if (!path_.empty()) ::unlink(path_.c_str());
        fd_.reset();
        lock_.reset();
    }

    // Gives 0 or the errno of the failing open.
    int create(const std::filesystem::path& dir, const TempNameDraw& draw) {
        for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
            std::filesystem::path candidate = dir / (std::string(kFileName) + "." + draw());
            // O_EXCL: a new file or nothing, so neither a symlink planted at the
            // name nor another writer's file is ever written through. Mode 0666
            // leaves the final mode to the umask, as for any file the user saves.
            int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno != EEXIST && errno != EINTR) return errno;
                continue;
            }
            Fd file(fd);
            // Held until the file is renamed or removed: a later save that
            // sweeps up what killed writers left passes over a file in use.
            // A sweep may have taken the name between the open and the lock;
            // then the file is gone and another name is drawn.
            Fd lock(::dup(fd));
            struct stat info {};
            if (lock.get() < 0) return errno;
            while (::flock(lock.get(), LOCK_EX) != 0)
                if (errno != EINTR) return errno;
            if (::fstat(fd, &info) != 0) return errno;
            if (info.st_nlink == 0) continue;
            fd_.reset(file.release());
            lock_.reset(lock.release());
            path_ = std::move(candidate);
            return 0;
        }
        return EEXIST;
    }

    int fd() const { return fd_.get(); }
    const std::filesystem::path& path() const { return path_; }
    int close() { return fd_.close(); }
    // The file now lives on as desktop.json.
    void renamed() { path_.clear(); }

private:
    Fd fd_;
    Fd lock_;  // the same open file as fd_, so the lock outlives fd_'s close until the rename
    std::filesystem::path path_;
};

// Whether `name` is one of the writer's temporary names: "desktop.json."
// and a drawn part.
bool is_temp_name(std::string_view name) {
    const std::string prefix = std::string(kFileName) + ".";
    if (!name.starts_with(prefix)) return false;
    name.remove_prefix(prefix.size());
    return name.size() == kDrawnLength && name.find_first_not_of(kAlphabet) == std::string_view::npos;
}

// Removes the temporary files that writers which were killed mid-save left
// behind. Only a regular file of ours that nobody holds locked goes (a
// writer holds its own until the rename); links, other names and other
// users' files stay. Best effort: a save never fails for it.
void sweep_stale_temp_files(const std::filesystem::path& dir) {
    struct CloseDir {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, CloseDir> listing(::opendir(dir.c_str()));
    if (!listing) return;
    const int dir_fd = ::dirfd(listing.get());
    while (const dirent* entry = ::readdir(listing.get())) {
        if (!is_temp_name(entry->d_name)) continue;
        Fd fd(::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
            opened.st_uid != ::geteuid())
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a writer at work
        // The name may have moved on since it was opened (renamed into
        // place, or taken by a new file): only the file that is locked goes.
        struct stat named {};
        if (::fstatat(dir_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev ||
            named.st_ino != opened.st_ino)
            continue;
        ::unlinkat(dir_fd, entry->d_name, 0);
    }
}

// Gives 0 or the errno of the first failing call.
int write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

// Writes, flushes to disk and closes; 0 or the errno of the failing step.
int write_durably(TempFile& file, std::string_view data) {
    if (int err = write_all(file.fd(), data)) return err;
    // Without this a crash right after the rename can leave an empty file in
    // place of the old settings.
    if (::fsync(file.fd()) != 0) return errno;
    if (file.close() != 0) return errno;
    return 0;
}

// Makes the rename itself durable.
int sync_directory(const std::filesystem::path& dir) {
    Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return errno;
    // EINVAL: the filesystem cannot sync directories at all; nothing to do.
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return errno;
    return 0;
}

}  // namespace

namespace {

// The document of a settings file, when `text` is one that names `key` at
// most once at its top level; a duplicate makes the file ambiguous.
std::optional<json> parse_document(std::string_view text, std::string_view key) {
    // The parser would skip a byte-order mark silently; the file never has one.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    if (!g_utf8_validate_len(text.data(), static_cast<gsize>(text.size()), nullptr)) return std::nullopt;
    int key_count = 0;
    auto count_keys = [&key_count, key](int depth, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::key && depth == 1 && parsed.get_ref<const std::string&>() == key)
            ++key_count;
        return true;
    };
    json document;
    try {
        document = json::parse(text.begin(), text.end(), count_keys, /*allow_exceptions=*/false);
    } catch (const json::exception&) {
        return std::nullopt;
    }
    if (document.is_discarded() || !document.is_object() || key_count > 1) return std::nullopt;
    return document;
}

bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           g_ascii_strncasecmp(text.data(), prefix.data(), static_cast<gsize>(prefix.size())) == 0;
}

}  // namespace

shell::Result<std::filesystem::path> config_file(const ConfigDirLookup& config_dir) {
    auto dir = config_dir();
    if (!dir) return shell::fail("Не удалось получить каталог настроек: " + dir.error());
    return *dir / kFileName;
}

std::optional<DesktopConfig> parse_config(std::string_view text) {
    const auto parsed = parse_document(text, kKey);
    if (!parsed) return std::nullopt;
    const json& document = *parsed;
    auto it = document.find(kKey);
    if (it == document.end() || it->is_null()) return DesktopConfig{};
    if (!it->is_string()) return std::nullopt;
    return DesktopConfig{it->get<std::string>()};
}

std::optional<std::string> negotiate_origin(std::string_view text) {
    if (!starts_with_ascii_nocase(text, "http://") && !starts_with_ascii_nocase(text, "https://")) return std::nullopt;
    for (unsigned char c : text)
        if (c <= ' ' || c == 0x7F || c == '\\') return std::nullopt;
    const auto parsed = url::parse(text);
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) return std::nullopt;
    const auto kind = parsed->host_kind();
    if (kind != url::HostKind::Domain && kind != url::HostKind::IPv4 && kind != url::HostKind::IPv6)
        return std::nullopt;
    // A name the resolver could look up: no wildcard, and no comma, which
    // would split the engine's list.
    if (kind == url::HostKind::Domain &&
        parsed->hostname().find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") != std::string_view::npos)
        return std::nullopt;
    if (!parsed->username().empty() || !parsed->password().empty() || parsed->pathname() != "/" ||
        parsed->query() || parsed->fragment())
        return std::nullopt;
    // "http://host/" names the origin as much as "http://host"; "http://host/x" does not.
    const std::string_view written = text.ends_with('/') ? text.substr(0, text.size() - 1) : text;
    if (written.find('/', text.find("//") + 2) != std::string_view::npos) return std::nullopt;
    return parsed->origin();
}

std::vector<std::string> parse_negotiate_servers(std::string_view text) {
    const auto document = parse_document(text, kNegotiateKey);
    if (!document) return {};
    const auto it = document->find(kNegotiateKey);
    if (it == document->end() || !it->is_array()) return {};
    std::vector<std::string> origins;
    for (const json& entry : *it) {
        if (!entry.is_string()) continue;
        auto origin = negotiate_origin(entry.get_ref<const std::string&>());
        if (origin && std::find(origins.begin(), origins.end(), *origin) == origins.end())
            origins.push_back(std::move(*origin));
    }
    return origins;
}

shell::CertificatePreselection parse_certificate_preselection(std::string_view text) {
    shell::CertificatePreselection rule;
    // Each key on its own: a file with either named twice names nothing.
    for (const auto& [key, field] : {std::pair{kCertificateIssuerKey, &rule.issuer}, std::pair{kCertificateUriKey, &rule.pkcs11}}) {
        const auto document = parse_document(text, key);
        if (!document) return {};
        const auto it = document->find(key);
        if (it == document->end() || !it->is_string()) continue;
        *field = it->get<std::string>();
    }
    // A pattern that is no PKCS#11 URI would match nothing; an empty one, everything.
    if (!rule.pkcs11.starts_with("pkcs11:") || rule.pkcs11.size() == 7) rule.pkcs11.clear();
    return rule;
}

namespace {

DesktopConfig read_settings_file(const std::filesystem::path& path) {
    auto text = read_settings_text(path);
    if (!text) return {};
    return parse_config(*text).value_or(DesktopConfig{});
}

// Whether anything at all stands at the name: a FIFO or a dangling link
// counts as much as a file (and reads as no address).
bool present(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

}  // namespace

std::optional<std::string> read_settings_file_text(const std::filesystem::path& path) {
    return read_settings_text(path);
}

DesktopConfig read_config(const ConfigDirLookup& config_dir) {
    auto path = config_file(config_dir);
    if (!path) return {};
    return read_settings_file(*path);
}

DesktopConfig read_effective_config(const ConfigDirLookup& config_dir, const CompanyDirsLookup& company_dirs) {
    // A user without a configuration directory has no file of their own either.
    if (auto path = config_file(config_dir); path && present(*path)) return read_settings_file(*path);
    if (!company_dirs) return {};
    for (const auto& dir : company_dirs()) {
        const auto path = dir / kFileName;
        if (!present(path)) continue;
        // Written by hand, not by the app: it goes through the address rules
        // like a typed address, and one they refuse is no address.
        const DesktopConfig company = read_settings_file(path);
        if (!company.server_url) return {};
        auto normalized = normalize_server_url(*company.server_url);
        if (!normalized) return {};
        return DesktopConfig{std::move(*normalized)};
    }
    return {};
}

std::vector<std::string> read_negotiate_servers(const CompanyDirsLookup& company_dirs) {
    if (!company_dirs) return {};
    for (const auto& dir : company_dirs()) {
        const auto path = dir / kFileName;
        if (!present(path)) continue;
        const auto text = read_settings_text(path);
        return text ? parse_negotiate_servers(*text) : std::vector<std::string>{};
    }
    return {};
}

shell::CertificatePreselection read_certificate_preselection(const CompanyDirsLookup& company_dirs) {
    if (!company_dirs) return {};
    for (const auto& dir : company_dirs()) {
        const auto path = dir / kFileName;
        if (!present(path)) continue;
        const auto text = read_settings_text(path);
        return text ? parse_certificate_preselection(*text) : shell::CertificatePreselection{};
    }
    return {};
}

shell::Result<std::string> serialize_config(const DesktopConfig& config) {
    json document = json::object();
    document[kKey] = config.server_url ? json(*config.server_url) : json(nullptr);
    try {
        // Indent 2 on a one-key object gives exactly the three-line form;
        // ensure_ascii=false keeps "/" and non-ASCII text as they are.
        return document.dump(2, ' ', false, json::error_handler_t::strict);
    } catch (const json::exception& e) {
        return shell::fail(std::string("Не удалось сериализовать настройки: ") + e.what());
    }
}

shell::Result<void> write_config(const ConfigDirLookup& config_dir, const DesktopConfig& config) {
    return write_config(config_dir, config, draw_temp_name);
}

shell::Result<void> write_config(const ConfigDirLookup& config_dir, const DesktopConfig& config,
                                 const TempNameDraw& draw) {
    auto path = config_file(config_dir);
    if (!path) return shell::fail(path.error());
    std::filesystem::path dir = path->parent_path();
    if (dir.empty()) dir = ".";

    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return shell::fail("Не удалось создать каталог настроек: " + ec.message());

    auto text = serialize_config(config);
    if (!text) return shell::fail(text.error());

    sweep_stale_temp_files(dir);
    TempFile temp;
    if (int err = temp.create(dir, draw)) return shell::fail("Не удалось записать настройки: " + os_error(err));
    if (int err = write_durably(temp, *text)) return shell::fail("Не удалось записать настройки: " + os_error(err));

    if (::rename(temp.path().c_str(), path->c_str()) != 0)
        return shell::fail("Не удалось сохранить настройки: " + os_error(errno));
    temp.renamed();

    if (int err = sync_directory(dir)) return shell::fail("Не удалось записать настройки: " + os_error(err));
    return {};
}

}  // namespace velmora
