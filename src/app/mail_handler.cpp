/*
 * Reads, checks and writes the JSON file that holds the template for new messages. A read tries
 * the user's directory, then the company's, and text from either goes through the same parsing
 * step. Nothing is kept here between calls: each one asks the lookups and goes to the files again.
 */
#include "app/mail_handler.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "shell/linux/glib_ptr.h"
#include "shell/protocol_handlers.h"

namespace velmora {

namespace {

constexpr std::string_view kKey = "mailto";

}  // namespace

std::optional<std::string> parse_mail_handler(std::string_view text, std::string_view server_origin) {
    // With exceptions turned off, malformed text gives a discarded value. That is not an object,
    // so it ends at the next line together with arrays and bare strings.
    const auto document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_object()) return std::nullopt;
    const auto found = document.find(kKey);
    if (found == document.end() || !found->is_string()) return std::nullopt;
    const std::string& written = found->get_ref<const std::string&>();
    // The same rules as a page's registration, with the saved server as the
    // registering page: a file written by hand gets no more than a page.
    const auto checked = shell::normalize_protocol_handler(kKey, written, server_origin, server_origin);
    if (checked.outcome != shell::HandlerRegistration::Outcome::Accepted) return std::nullopt;
    // The result is the template as the checker returns it, not the text as written in the file.
    return checked.url_template;
}

std::optional<std::string> read_mail_handler(const DataDirLookup& data_dir, const CompanyDirsLookup& company_dirs,
                                             std::string_view server_origin) {
    // A failed lookup, a missing file or a refused template all fall through to the company's
    // directories, so a template kept for a former server does not hide the company's.
    if (data_dir) {
        if (auto dir = data_dir()) {
            if (auto text = read_settings_file_text(*dir / kMailHandlerFile)) {
                if (auto found = parse_mail_handler(*text, server_origin)) return found;
            }
        }
    }
    if (!company_dirs) return std::nullopt;
    for (const auto& dir : company_dirs()) {
        auto text = read_settings_file_text(dir / kMailHandlerFile);
        if (!text) continue;
        // The first company file that can be read decides, even when its template is refused;
        // later directories are not tried then.
        return parse_mail_handler(*text, server_origin);
    }
    return std::nullopt;
}

shell::Result<void> save_mail_handler(const DataDirLookup& data_dir, std::string_view url_template) {
    if (!data_dir) return shell::fail("no data directory");
    auto dir = data_dir();
    if (!dir) return shell::fail(dir.error());
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    if (ec) return shell::fail("Не удалось создать каталог данных: " + ec.message());
    nlohmann::json document = nlohmann::json::object();
    document[std::string(kKey)] = std::string(url_template);
    std::string text;
    // The strict handler throws on text that is not UTF-8. This happens before the file is
    // touched, so the earlier one stays as it was.
    try {
        text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception& e) {
        return shell::fail(std::string("Не удалось сохранить адрес для новых писем: ") + e.what());
    }
    const auto path = *dir / kMailHandlerFile;
    GError* raw = nullptr;
    const auto flags = static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE);
    const bool written =
        g_file_set_contents_full(path.c_str(), text.data(), static_cast<gssize>(text.size()), flags, 0600, &raw);
    // Takes over the error only after the call has set `raw`, and frees it on either return.
    const shell::GErrorPtr error(raw);
    if (!written)
        return shell::fail(std::string("Не удалось сохранить адрес для новых писем: ") +
                           (error ? error->message : "unknown error"));
    return {};
}

}  // namespace velmora
