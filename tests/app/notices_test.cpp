#include "app/notices.h"

#include <gtest/gtest.h>

#include "fake_engine.h"

namespace velmora {
namespace {

using Reason = shell::DownloadFailed::Reason;

std::vector<std::string> labels(const shell::Notice& notice) {
    std::vector<std::string> out;
    for (const auto& action : notice.actions) out.push_back(action.label);
    return out;
}

TEST(Notices, SayWhatHappenedToTheFileOrAddressInOneSentence) {
    const std::string name = "Отчёт за квартал (1).pdf";
    std::string long_path = "https://example.invalid/" + std::string(40, 'a'), shown;
    for (int i = 0; i < 100; ++i) long_path += "я";
    shown = long_path.substr(0, 24 + 40 + 36 * 2) + "…";
    struct Case {
        shell::NoticeReason reason;
        shell::Notice::Kind kind;
        std::string text;
    } cases[] = {
        {shell::DownloadFinished{"/home/u/Загрузки/" + name}, shell::Notice::Kind::Info,
         "Файл «Отчёт за квартал (1).pdf» сохранён в папке загрузок."},
        {shell::DownloadFailed{name, Reason::Network}, shell::Notice::Kind::Error,
         "Файл «Отчёт за квартал (1).pdf» не скачан: связь с сервером прервалась."},
        {shell::DownloadFailed{name, Reason::Destination}, shell::Notice::Kind::Error,
         "Файл «Отчёт за квартал (1).pdf» не сохранён: в папку загрузок не удалось записать."},
        {shell::DownloadFailed{"", Reason::Other}, shell::Notice::Kind::Error, "Файл не скачан."},
        {shell::OpenFailed{"mailto:someone@example.invalid"}, shell::Notice::Kind::Error,
         "Не найдена программа, которая может открыть «mailto:someone@example.invalid»."},
        // A file or folder by its name, not its URI.
        {shell::OpenFailed{"file:///home/u/%D0%97%D0%B0%D0%B3%D1%80%D1%83%D0%B7%D0%BA%D0%B8"},
         shell::Notice::Kind::Error, "Не найдена программа, которая может открыть «Загрузки»."},
        // A long address ends in "…" after 100 characters, never inside one.
        {shell::OpenFailed{long_path}, shell::Notice::Kind::Error,
         "Не найдена программа, которая может открыть «" + shown + "»."},
    };
    for (const Case& c : cases) {
        const shell::Notice notice = notice_for(c.reason);
        EXPECT_EQ(notice.text, c.text);
        EXPECT_EQ(notice.kind, c.kind) << c.text;
    }
    EXPECT_EQ(labels(notice_for(shell::DownloadFinished{"/tmp/a.pdf"})),
              (std::vector<std::string>{"Открыть", "Показать в папке"}));
    EXPECT_TRUE(notice_for(shell::DownloadFailed{name, Reason::Network}).actions.empty());
}

TEST(Notices, ASavedFilesButtonsOpenItAndShowItInItsFolder) {
    shell::WindowConfig config;
    config.label = "main";
    shell::Manifest manifest;
    manifest.identifier = "ru.example.velmora";
    manifest.windows = {&config, 1};
    auto record = std::make_shared<shell::testing::FakeEngine::Record>();
    auto owned = shell::testing::fake_app(manifest, record);
    shell::App& app = *owned;
    app.ready();
    auto* window = shell::testing::fake(app.get_window("main"));

    const std::filesystem::path file = "/home/u/Downloads/отчёт.pdf";
    const shell::Notice notice = notice_for(shell::DownloadFinished{file});
    notice.actions.at(0).run(*window);
    notice.actions.at(1).run(*window);
    EXPECT_EQ(window->opened, std::vector<std::string>{"file:///home/u/Downloads/%D0%BE%D1%82%D1%87%D1%91%D1%82.pdf"});
    EXPECT_EQ(window->shown_in_folder, std::vector<std::filesystem::path>{file});
}

}  // namespace
}  // namespace velmora
