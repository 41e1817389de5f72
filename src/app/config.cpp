#include "app/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include <glib.h>
#include <nlohmann/json.hpp>

namespace velmora {

namespace {

using nlohmann::json;

constexpr std::string_view kFileName = "desktop.json";
constexpr std::string_view kTempFileName = "desktop.json.tmp";
constexpr std::string_view kKey = "server_url";

std::string os_error(int err) { return std::generic_category().message(err); }

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now so that a late write error reported by close() is seen.
    int close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) return text;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        text.append(buffer, static_cast<size_t>(n));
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
int write_file_durably(const std::filesystem::path& path, std::string_view data) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) return errno;
    if (int err = write_all(fd.get(), data)) return err;
    // Without this a crash right after the rename can leave an empty file in
    // place of the old settings.
    if (::fsync(fd.get()) != 0) return errno;
    if (fd.close() != 0) return errno;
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

shell::Result<std::filesystem::path> config_file(const ConfigDirLookup& config_dir) {
    auto dir = config_dir();
    if (!dir) return shell::fail("Не удалось получить каталог настроек: " + dir.error());
    return *dir / kFileName;
}

std::optional<DesktopConfig> parse_config(std::string_view text) {
    // The parser would skip a byte-order mark silently; the file never has one.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    if (!g_utf8_validate_len(text.data(), static_cast<gsize>(text.size()), nullptr)) return std::nullopt;

    // The parser keeps the last of duplicate keys; a file that names the
    // address twice is ambiguous, so count the top-level occurrences.
    int key_count = 0;
    auto count_keys = [&key_count](int depth, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::key && depth == 1 && parsed.get_ref<const std::string&>() == kKey)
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

    auto it = document.find(kKey);
    if (it == document.end() || it->is_null()) return DesktopConfig{};
    if (!it->is_string()) return std::nullopt;
    return DesktopConfig{it->get<std::string>()};
}

DesktopConfig read_config(const ConfigDirLookup& config_dir) {
    auto path = config_file(config_dir);
    if (!path) return {};
    auto text = read_whole_file(*path);
    if (!text) return {};
    return parse_config(*text).value_or(DesktopConfig{});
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
    auto path = config_file(config_dir);
    if (!path) return shell::fail(path.error());
    std::filesystem::path dir = path->parent_path();
    if (dir.empty()) dir = ".";

    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return shell::fail("Не удалось создать каталог настроек: " + ec.message());

    const std::filesystem::path temp = dir / kTempFileName;

    auto text = serialize_config(config);
    if (!text) return shell::fail(text.error());

    if (int err = write_file_durably(temp, *text))
        return shell::fail("Не удалось записать настройки: " + os_error(err));

    if (::rename(temp.c_str(), path->c_str()) != 0)
        return shell::fail("Не удалось сохранить настройки: " + os_error(errno));

    if (int err = sync_directory(dir)) return shell::fail("Не удалось записать настройки: " + os_error(err));
    return {};
}

}  // namespace velmora
