/*
 * Turns the shell's events into Russian sentences with buttons. `notice_for` visits the event, and
 * its type picks the `word` overload that writes the notice. Download amounts go through
 * `unit_for` and `in_unit`, for the running notice and the quit question alike. Nothing here keeps
 * state: buttons carry their own copies of the callbacks and paths they use, since they are
 * pressed after the notice has been built.
 */
#include "app/notices.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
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
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls at the
    // start of one. With a limit of 2, "абв" is cut when "в" begins at byte 4 and gives "аб…",
    // while "аб" comes back whole.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars++ == max_chars) return std::string(text.substr(0, i)) + "…";
    }
    return std::string(text);
}

// A user name is the page's text: a long one would push the question out of
// the bar.
constexpr std::size_t kLongestUsername = 64;  // characters

// Marks that change the direction of what follows, or break the line: in a
// name the page gave, they would make the sentence around it read otherwise.
bool reorders_text(gunichar c) {
    // The last two, the line and paragraph separators, are not control characters to GLib, so the
    // check in `plain_name` would let them through if they were not listed here.
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

// `name` as a sentence can carry it: without control characters and
// direction marks, and shortened.
std::string plain_name(std::string_view name) {
    std::string kept;
    const char* at = name.data();
    const char* end = name.data() + name.size();
    while (at < end) {
        // The length keeps the read inside the view, which need not end in a null byte. A
        // character cut short by the end gives -2, a malformed one -1.
        const gunichar c = g_utf8_get_char_validated(at, end - at);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) break;  // not UTF-8: the rest is lost
        const char* next = g_utf8_next_char(at);
        if (!g_unichar_iscntrl(c) && !reorders_text(c)) kept.append(at, next);
        at = next;
    }
    // Shortening comes last, so characters that were dropped do not count towards the limit.
    return shorten(kept, kLongestUsername);
}

std::string in_quotes(std::string_view text) { return "«" + std::string(text) + "»"; }

// A file or folder by its name, anything else by its address.
std::string target_name(const std::string& target) {
    // GLib returns null for anything but a valid file: address, so web addresses go on to be
    // shortened below. Its strings must be released with `g_free`, which the pointer does.
    std::unique_ptr<gchar, decltype(&g_free)> path(g_filename_from_uri(target.c_str(), nullptr, nullptr), g_free);
    if (path) {
        // The display form is valid UTF-8 even when the file's name on disk is not.
        std::unique_ptr<gchar, decltype(&g_free)> name(g_filename_display_basename(path.get()), g_free);
        return name.get();
    }
    return shorten(target, kLongestAddress);
}

struct Unit {
    std::uint64_t size;
    const char* name;
};
// Decimal units, as the desktop's file manager counts them.
constexpr Unit kUnits[] = {{1'000'000'000, "ГБ"}, {1'000'000, "МБ"}, {1'000, "КБ"}, {1, "Б"}};

const Unit& unit_for(std::uint64_t bytes) {
    // The units run from largest to smallest, so the first that fits is the largest: 1 500 000
    // bytes give "МБ", 999 999 give "КБ". Zero fits none and takes the last, "Б"; keep this order
    // when adding a unit.
    for (const Unit& unit : kUnits)
        if (bytes >= unit.size) return unit;
    return kUnits[std::size(kUnits) - 1];
}

// `bytes` in `unit`: one decimal below ten, none from ten on, no ",0". What
// has arrived is cut, never rounded up, so that a file never shows whole
// before it is; a size is rounded.
std::string in_unit(std::uint64_t bytes, const Unit& unit, bool rounded) {
    // Bytes have no tenths: a tenth of 1 is 0 in whole numbers, and the division below would be by
    // zero.
    if (unit.size < 10) return std::to_string(bytes);
    const std::uint64_t tenth_size = unit.size / 10;
    // Adding half a tenth before dividing rounds to the nearest. 3 560 000 bytes in "МБ" are 35
    // tenths when cut, "3,5", and 36 when rounded, "3,6".
    std::uint64_t tenths = (bytes + (rounded ? tenth_size / 2 : 0)) / tenth_size;
    if (tenths >= 100) {
        // Counted again from the bytes, since rounding the tenths would round twice: 10 460 000
        // bytes make 105 tenths, which would round to 11, but the nearest whole number is 10.
        const std::uint64_t whole = (bytes + (rounded ? unit.size / 2 : 0)) / unit.size;
        return std::to_string(whole);
    }
    const std::string whole = std::to_string(tenths / 10);
    return tenths % 10 == 0 ? whole : whole + "," + std::to_string(tenths % 10);
}

std::string the_file(const std::string& name) { return name.empty() ? "Файл" : "Файл " + in_quotes(name); }

shell::Notice word(const shell::DownloadRunning& running) {
    shell::NoticeProgress bar{std::nullopt, amount_text(running.progress)};
    const auto& [received, total] = running.progress;
    // Without a known size above zero the fraction stays unset, which also avoids dividing by
    // zero. The cap holds the bar at full if more arrives than was announced.
    if (total && *total > 0) bar.fraction = std::min(1.0, static_cast<double>(received) / static_cast<double>(*total));
    // The button keeps its own copy of the callback, because `running` is only borrowed for this
    // call. An empty callback makes the button do nothing.
    auto cancel = running.cancel;
    return {shell::Notice::Kind::Info,
            "Скачивается файл " + in_quotes(running.name),
            {{"Отменить", [cancel](shell::Window&) { if (cancel) cancel(); }}},
            std::move(bar)};
}

shell::Notice word(const shell::DownloadsWanted& wanted) {
    // Both buttons share one callback and differ only in the answer they pass.
    auto answer = wanted.answer;
    return {shell::Notice::Kind::Info,
            "Сайт хочет скачать несколько файлов",
            {{"Разрешить", [answer](shell::Window&) { if (answer) answer(true); }},
             {"Запретить", [answer](shell::Window&) { if (answer) answer(false); }}}};
}

shell::Notice word(const shell::DownloadFinished& saved) {
    const std::filesystem::path file = saved.file;
    return {shell::Notice::Kind::Info,
            the_file(file.filename().string()) + " сохранён в папке загрузок.",
            {{"Открыть", [file](shell::Window& window) { window.open_file(file); }},
             {"Показать в папке", [file](shell::Window& window) { window.show_in_folder(file); }}}};
}

shell::Notice word(const shell::DownloadFailed& failed) {
    // Without a name this is just "Файл", so every ending below reads as a sentence either way.
    std::string text = the_file(failed.name);
    switch (failed.reason) {
        case Reason::Network:
            text += " не скачан: связь с сервером прервалась.";
            break;
        case Reason::Destination:
            text += " не сохранён: в папку загрузок не удалось записать.";
            break;
        case Reason::Cancelled:
            text += " не скачан: загрузка отменена.";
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

shell::Notice word(const shell::LoginOffered& offered) {
    auto save = offered.save;
    auto never = offered.never;
    shell::Notice notice;
    const shell::NoticeAction keep{offered.update ? "Обновить" : "Запомнить", [save](shell::Window&) { if (save) save(); }};
    const shell::NoticeAction not_now{"Не сейчас", [](shell::Window&) {}};
    if (offered.update) {
        notice.text = "Обновить сохранённый пароль?";
        notice.actions = {keep, not_now};
    } else {
        // A name made up only of control characters and direction marks comes out empty, and the
        // question then names the server alone.
        const std::string user = plain_name(offered.username);
        notice.text = user.empty() ? "Запомнить пароль для " + offered.host + "?"
                                   : "Запомнить пароль пользователя " + user + " для " + offered.host + "?";
        notice.actions = {keep, not_now,
                          {"Никогда для этого сервера", [never](shell::Window&) { if (never) never(); }}};
    }
    return notice;
}

shell::Notice word(const shell::LoginNotKept& lost) {
    if (lost.what == shell::LoginNotKept::What::Password)
        return {shell::Notice::Kind::Error, "Не удалось сохранить пароль: связка ключей недоступна.", {}};
    return {shell::Notice::Kind::Error, "Не удалось запомнить ответ «Никогда для этого сервера»: " + lost.reason, {}};
}

shell::Notice word(const shell::PageOutOfMemory&) {
    return {shell::Notice::Kind::Info, "Страница занимала слишком много памяти и была перезагружена.", {}};
}

shell::Notice word(const shell::ComposeUnavailable&) {
    return {shell::Notice::Kind::Info,
            "Сервер не сообщил адрес для новых писем. Откройте новое письмо в веб-интерфейсе.", {}};
}

std::string quoted_names(const std::vector<std::string>& names) {
    std::string text;
    // The separator goes before each name but the first, which finds `text` still empty.
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + in_quotes(name);
    return text;
}

shell::Notice word(const shell::AttachmentsOffered& files) {
    // Either list may be empty. With "a.pdf" offered and "b.txt" unreadable, the text is
    // "Прикрепить «a.pdf» к новому письму. Файл «b.txt» не найден или не читается".
    std::string text;
    if (!files.offered.empty()) text = "Прикрепить " + quoted_names(files.offered) + " к новому письму";
    if (!files.unreadable.empty()) {
        if (!text.empty()) text += ". ";
        text += files.unreadable.size() == 1
                    ? "Файл " + quoted_names(files.unreadable) + " не найден или не читается"
                    : "Файлы " + quoted_names(files.unreadable) + " не найдены или не читаются";
    }
    // It counts as an error only when no file is left to attach.
    return {files.offered.empty() ? shell::Notice::Kind::Error : shell::Notice::Kind::Info, text, {}};
}

}  // namespace

shell::Notice notice_for(const shell::NoticeReason& reason) {
    // A type added to the variant needs a `word` overload above.
    return std::visit([](const auto& r) { return word(r); }, reason);
}

std::string amount_text(const shell::DownloadProgress& progress) {
    // The whole size picks the unit for both numbers when it is known, so 500 000 of 20 000 000
    // bytes reads "0,5 из 20 МБ" and not a count in "КБ" beside one in "МБ".
    const Unit& unit = unit_for(progress.total.value_or(progress.received));
    std::string text = in_unit(progress.received, unit, false);
    if (progress.total) text += " из " + in_unit(*progress.total, unit, true);
    return text + " " + unit.name;
}

shell::Question quit_question_for(const shell::QuitWhileDownloading& running) {
    std::string text = "Идёт загрузка " + in_quotes(running.name) + " (" + amount_text(running.progress) + ")";
    // `others` leaves out the download named above: with 2 the text goes on " и ещё 2. Прервать их
    // и выйти?".
    text += running.others == 0 ? ". Прервать её и выйти?"
                                : " и ещё " + std::to_string(running.others) + ". Прервать их и выйти?";
    return {std::move(text), "Выйти", "Не выходить"};
}

std::optional<shell::Notice> on_notice(shell::App&, const shell::NoticeReason& reason) { return notice_for(reason); }

std::optional<shell::Question> on_quit_question(shell::App&, const shell::QuitWhileDownloading& running) {
    return quit_question_for(running);
}

}  // namespace velmora
