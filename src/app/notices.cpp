#include "app/notices.h"

#include <glib.h>

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "shell/window.h"

namespace velmora {

namespace {

using Reason = shell::DownloadFailed::Reason;

// Longer addresses lose their end: the notice is a sentence, not the address.
constexpr std::size_t kLongestAddress = 100;  // characters

// `text` cut to `max_chars` UTF-8 characters, "…" marking the cut.
std::string shorten(std::string_view text, std::size_t max_chars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars++ == max_chars) return std::string(text.substr(0, i)) + "…";
    }
    return std::string(text);
}

std::string in_quotes(std::string_view text) { return "«" + std::string(text) + "»"; }

// A file or folder by its name, anything else by its address.
std::string target_name(const std::string& target) {
    std::unique_ptr<gchar, decltype(&g_free)> path(g_filename_from_uri(target.c_str(), nullptr, nullptr), g_free);
    if (path) {
        std::unique_ptr<gchar, decltype(&g_free)> name(g_filename_display_basename(path.get()), g_free);
        return name.get();
    }
    return shorten(target, kLongestAddress);
}

std::string the_file(const std::string& name) { return name.empty() ? "Файл" : "Файл " + in_quotes(name); }

shell::Notice word(const shell::DownloadFinished& saved) {
    const std::filesystem::path file = saved.file;
    return {shell::Notice::Kind::Info,
            the_file(file.filename().string()) + " сохранён в папке загрузок.",
            {{"Открыть", [file](shell::Window& window) { window.open_file(file); }},
             {"Показать в папке", [file](shell::Window& window) { window.show_in_folder(file); }}}};
}

shell::Notice word(const shell::DownloadFailed& failed) {
    std::string text = the_file(failed.name);
    switch (failed.reason) {
        case Reason::Network:
            text += " не скачан: связь с сервером прервалась.";
            break;
        case Reason::Destination:
            text += " не сохранён: в папку загрузок не удалось записать.";
            break;
        case Reason::Other:
            text += " не скачан.";
            break;
    }
    return {shell::Notice::Kind::Error, std::move(text), {}};
}

shell::Notice word(const shell::OpenFailed& failed) {
    return {shell::Notice::Kind::Error,
            "Не найдена программа, которая может открыть " + in_quotes(target_name(failed.target)) + ".",
            {}};
}

}  // namespace

shell::Notice notice_for(const shell::NoticeReason& reason) {
    return std::visit([](const auto& r) { return word(r); }, reason);
}

std::optional<shell::Notice> on_notice(shell::App&, const shell::NoticeReason& reason) { return notice_for(reason); }

}  // namespace velmora
