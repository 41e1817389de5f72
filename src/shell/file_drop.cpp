/*
 * Turns the URI list of a file drag into a script call for the page. The list is first reduced to
 * absolute paths of regular files within a size limit; those paths then go into the call as JSON,
 * with base64 contents on a drop only. The script keeps the element last dragged over in its own
 * world between calls, so a Move onto another element can send dragleave to the old one before
 * dragenter to the new, and a Leave knows whom to tell.
 */
#include "shell/file_drop.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>

#include "shell/file_contents.h"

namespace shell {

namespace {

// Gives -1 for a character that is no hex digit, which the caller must test before combining two
// values.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The function the window's page calls run in a world of their own; the
// events it sends reach the page's handlers all the same, as the document
// is shared.
constexpr std::string_view kWorld = "file-drop";

// Arguments: step ("move", "leave", "drop"), x, y, files (JSON: [{name, data?}]).
constexpr std::string_view kBody = R"JS(
const drag = globalThis.fileDrag || (globalThis.fileDrag = {over: null});
const px = Number(x), py = Number(y);
const list = JSON.parse(files);
const transfer = (count) => {
  const t = new DataTransfer();
  for (const f of list.slice(0, count)) {
    const text = atob(f.data || '');
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    t.items.add(new File([bytes], f.name));
  }
  return t;
};
const fire = (type, target, t) => !target.dispatchEvent(new DragEvent(type, {
  bubbles: true, cancelable: type !== 'dragleave', composed: true, view: window,
  clientX: px, clientY: py, dataTransfer: t}));
const leave = () => {
  if (drag.over && drag.over.isConnected) fire('dragleave', drag.over, transfer(list.length));
  drag.over = null;
};
const target = step === 'leave' ? null : document.elementFromPoint(px, py);
if (!target) { leave(); return false; }
const fileInput = target.localName === 'input' && target.type === 'file' && !target.disabled;
if (step === 'move') {
  const t = transfer(list.length);
  if (target !== drag.over) {
    leave();
    fire('dragenter', target, t);
    drag.over = target;
  }
  return fire('dragover', target, t) || fileInput;
}
drag.over = null;
if (fileInput) {
  target.files = transfer(target.multiple ? list.length : 1).files;
  target.dispatchEvent(new Event('input', {bubbles: true, composed: true}));
  target.dispatchEvent(new Event('change', {bubbles: true}));
  return true;
}
return fire('drop', target, transfer(list.length));
)JS";

}  // namespace

std::optional<std::filesystem::path> local_path_of_uri(std::string_view uri) {
    constexpr std::string_view kScheme = "file://";
    if (uri.size() < kScheme.size() ||
        !std::equal(kScheme.begin(), kScheme.end(), uri.begin(),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); }))
        return std::nullopt;
    std::string_view rest = uri.substr(kScheme.size());
    // Tested before decoding, so a name holding a question mark or hash still passes when it is
    // written %3F or %23.
    if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    std::string path;
    for (std::size_t i = slash; i < rest.size(); ++i) {
        char c = rest[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%4" at the end is refused, not read past.
            if (i + 2 >= rest.size()) return std::nullopt;
            const int high = hex_value(rest[i + 1]), low = hex_value(rest[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // Tested after decoding, so it catches %00 as well as a raw NUL; system calls would end
        // the name there.
        if (c == '\0') return std::nullopt;
        path += c;
    }
    // Resolves "." and ".." by text alone, without looking at the disk, so "/a/./b" and "/a/b"
    // come out equal and the duplicate check in droppable_files sees one file.
    return std::filesystem::path(path).lexically_normal();
}

// Lines that name nothing usable are skipped without failing the rest, so the result may be empty.
std::vector<std::filesystem::path> droppable_files(std::string_view uri_list, std::uintmax_t limit) {
    std::vector<std::filesystem::path> files;
    while (!uri_list.empty()) {
        const std::size_t end = uri_list.find('\n');
        std::string_view line = uri_list.substr(0, end);
        // A last line without a newline leaves the rest empty, which ends the loop.
        uri_list = end == std::string_view::npos ? std::string_view{} : uri_list.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        // In a URI list, a line starting with "#" is a comment.
        if (line.empty() || line.front() == '#') continue;
        auto path = local_path_of_uri(line);
        if (!path || !path->is_absolute()) continue;
        std::error_code ec;
        // Through a link: a link to a file is that file; a folder, or a link
        // to one, is left out whole.
        if (!std::filesystem::is_regular_file(*path, ec) || ec) continue;
        const auto size = std::filesystem::file_size(*path, ec);
        if (ec || size > limit) continue;
        // Compares normalised paths, not file identities: a link and its target both stay in the
        // list.
        if (std::find(files.begin(), files.end(), *path) != files.end()) continue;
        files.push_back(std::move(*path));
    }
    return files;
}

// Only a Drop reads the disk, so the frequent Move calls stay cheap. The arguments travel as
// strings, and the script parses the numbers and the JSON itself.
std::optional<PageCall> file_drag_call(FileDragStep step, int x, int y,
                                       const std::vector<std::filesystem::path>& files) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& file : files) {
        nlohmann::json entry{{"name", file.filename().string()}};
        if (step == FileDragStep::Drop) {
            auto bytes = read_small_file(file, kDropFileLimit);
            // One unreadable file cancels the whole call, so the page never gets a drop with some
            // of its files missing. The size is checked again here, as the file may have grown
            // since the drag began.
            if (!bytes) return std::nullopt;
            entry["data"] = base64(*bytes);
        }
        list.push_back(std::move(entry));
    }
    const char* name = step == FileDragStep::Move ? "move" : step == FileDragStep::Leave ? "leave" : "drop";
    // A file name need not be UTF-8; the page gets it with the odd bytes replaced.
    return PageCall{std::string(kWorld),
                    std::string(kBody),
                    {{"step", name},
                     {"x", std::to_string(x)},
                     {"y", std::to_string(y)},
                     {"files", list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)}}};
}

// Packs three bytes into 24 bits and writes them as four 6-bit digits; empty input gives empty
// text.
std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts matter where char is signed: a byte of 0x80 or more would otherwise extend its
        // sign over the higher bits.
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    // One or two bytes remain, placed at the top of the 24 bits with zeros below. "M" (0x4D) gives
    // digits 19 and 16, so "TQ=="; "Ma" gives 19, 22 and 4, so "TWE=".
    if (const std::size_t left = bytes.size() - i; left > 0) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (left == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += left == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace shell
