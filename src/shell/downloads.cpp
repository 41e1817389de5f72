#include "shell/downloads.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "shell/file_contents.h"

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

size_t name_max(const std::filesystem::path& dir) { return longest_file_name(dir).value_or(kDefaultNameMax); }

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
                                                  std::string_view partial_suffix) {
    const std::size_t spare = partial_suffix.size();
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
        const std::string partial = candidate.string() + std::string(partial_suffix);
        if (!partial_suffix.empty() && std::filesystem::exists(std::filesystem::symlink_status(partial, ec))) continue;
        const auto made = create_new_file(candidate, std::filesystem::perms(0666));
        if (!made) return fail(made.error());
        if (*made == NewFile::Made) return candidate;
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

std::optional<FileIdentity> identity_of(const std::filesystem::path& path) {
    const auto facts = file_facts(path);
    if (!facts || facts->type != std::filesystem::file_type::regular) return std::nullopt;
    return facts->identity;
}

void remove_partial(const std::filesystem::path& partial, const std::optional<FileIdentity>& seen) {
    if (!seen) return remove_if_empty(partial);
    std::error_code ec;
    if (identity_of(partial) == seen) std::filesystem::remove(partial, ec);
}

std::optional<double> combined_progress(const std::vector<DownloadProgress>& downloads) {
    std::uint64_t received = 0, total = 0;
    for (const DownloadProgress& d : downloads) {
        if (!d.total || *d.total == 0) continue;
        received += std::min(d.received, *d.total);
        total += *d.total;
    }
    if (total == 0) return std::nullopt;
    return static_cast<double>(received) / static_cast<double>(total);
}

DownloadBudget::Verdict DownloadBudget::take() {
    if (answer_ == Answer::Refused) return Verdict::Refuse;
    if (started_++ == 0 || answer_ == Answer::Allowed) return Verdict::Go;
    return Verdict::Ask;
}

void DownloadBudget::user_input() {
    started_ = 0;
    answer_ = Answer::None;
}

namespace {

// The temporary files GLib's file writer makes in `dir` (".goutputstream-…")
// when it replaces a file, made no earlier than `since` and open in no process.
std::vector<std::filesystem::path> engine_temporaries(const std::filesystem::path& dir, std::chrono::nanoseconds since,
                                                      const std::function<bool(const std::filesystem::path&)>& is_open) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(".goutputstream-")) continue;
        const auto facts = file_facts(it->path());
        if (!facts || facts->type != std::filesystem::file_type::regular) continue;
        if (facts->modified >= since && !is_open(it->path())) found.push_back(it->path());
    }
    return found;
}

// The journal is a list of fields, each ended by a NUL (a byte no path
// holds). It starts with this mark, then six fields an entry: the claimed
// file's device and inode, the claimed file, the partial file, and the
// partial file's device and inode (0 and 0 until it was seen). A journal
// without the mark, left by an older version, has the first four only.
constexpr std::string_view kJournalMark = "v2";
}  // namespace

std::vector<DownloadJournal::Entry> DownloadJournal::read() const {
    std::ifstream in(file_, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> fields;
    for (std::size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        fields.push_back(text.substr(start, end - start));
    const bool marked = !fields.empty() && fields.front() == kJournalMark;
    const std::size_t first = marked ? 1 : 0, width = marked ? 6 : 4;
    std::vector<Entry> entries;
    for (std::size_t i = first; i + width <= fields.size(); i += width) {
        Entry entry;
        try {
            entry.device = std::stoull(fields[i]);
            entry.inode = std::stoull(fields[i + 1]);
            if (marked) {
                const FileIdentity partial{std::stoull(fields[i + 4]), std::stoull(fields[i + 5])};
                if (partial != FileIdentity{}) entry.partial_identity = partial;
            }
        } catch (const std::exception&) {
            continue;  // a damaged entry names nothing we could recognise as ours
        }
        entry.placeholder = fields[i + 2];
        entry.partial = fields[i + 3];
        if (entry.placeholder.is_absolute() && entry.partial.is_absolute()) entries.push_back(std::move(entry));
    }
    return entries;
}

void DownloadJournal::write(const std::vector<Entry>& entries) const {
    std::error_code ec;
    if (entries.empty()) {
        std::filesystem::remove(file_, ec);
        return;
    }
    std::filesystem::create_directories(file_.parent_path(), ec);
    std::string text = std::string(kJournalMark) + '\0';
    for (const Entry& e : entries) {
        const FileIdentity partial = e.partial_identity.value_or(FileIdentity{});
        for (const std::string& field : {std::to_string(e.device), std::to_string(e.inode), e.placeholder.string(),
                                         e.partial.string(), std::to_string(partial.device),
                                         std::to_string(partial.inode)})
            text += field + '\0';
    }
    // Through a new file and a rename: a kill mid-write leaves the old journal.
    (void)replace_file(file_, text);
}

void DownloadJournal::add(const std::filesystem::path& placeholder, const std::filesystem::path& partial) {
    const auto facts = file_facts(placeholder, /*through_link=*/true);
    if (!facts) return;
    auto entries = read();
    std::erase_if(entries, [&](const Entry& e) { return e.placeholder == placeholder; });
    entries.push_back({facts->identity.device, facts->identity.inode, placeholder, partial});
    write(entries);
}

void DownloadJournal::partial_seen(const std::filesystem::path& placeholder, const FileIdentity& partial) {
    auto entries = read();
    bool changed = false;
    for (Entry& e : entries) {
        if (e.placeholder != placeholder || e.partial_identity == partial) continue;
        e.partial_identity = partial;
        changed = true;
    }
    if (changed) write(entries);
}

void DownloadJournal::remove(const std::filesystem::path& placeholder) {
    auto entries = read();
    if (std::erase_if(entries, [&](const Entry& e) { return e.placeholder == placeholder; }) != 0) write(entries);
}

std::vector<std::filesystem::path> DownloadJournal::clean_leftovers(
    const std::function<bool(const std::filesystem::path&)>& is_open) {
    auto entries = read();
    std::vector<std::filesystem::path> removed;
    std::erase_if(entries, [&](const Entry& e) {
        using std::filesystem::file_type;
        const auto placeholder = file_facts(e.placeholder);
        const bool placeholder_there = placeholder.has_value();
        const auto partial = file_facts(e.partial);
        const bool partial_there = partial && partial->type == file_type::regular;
        // The engine's own partial file: the one seen being written, or an
        // empty one before any was. A file of the user's under that name is
        // left as it is.
        const bool partial_ours = partial_there && (e.partial_identity ? *e.partial_identity == partial->identity
                                                                       : partial->size == 0);
        // Still ours: empty, and the very file claimed or the placeholder
        // beside our partial file (an engine may claim the name anew with a
        // file of its own). Otherwise the download ended (its data now
        // stands under the name), or the user put a file of their own there:
        // neither is touched, and nothing of the entry remains to clean.
        const bool same_file = placeholder_there && placeholder->identity == FileIdentity{e.device, e.inode};
        const bool ours = placeholder_there && placeholder->type == file_type::regular && placeholder->size == 0 &&
                          (same_file || partial_ours);
        if (placeholder_there && !ours) return true;
        // A download still being written: another run of ours has it.
        if ((placeholder_there && is_open(e.placeholder)) || (partial_ours && is_open(e.partial))) return false;
        std::error_code ec;
        if (partial_ours && std::filesystem::remove(e.partial, ec)) removed.push_back(e.partial);
        // An engine's writer that found a file under the partial name wrote
        // to a temporary file beside it, which a kill leaves: those made
        // since the download began go with it.
        if (placeholder_there) {
            for (const auto& left : engine_temporaries(e.partial.parent_path(), placeholder->modified, is_open))
                if (std::filesystem::remove(left, ec)) removed.push_back(left);
        }
        if (placeholder_there && std::filesystem::remove(e.placeholder, ec)) removed.push_back(e.placeholder);
        return true;
    });
    write(entries);
    return removed;
}

}  // namespace shell
