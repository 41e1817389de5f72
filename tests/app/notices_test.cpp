/*
 * Checks the Russian wording, kind, buttons and progress of the notices built from shell events,
 * and the question asked before quitting during a download. Most tests build a reason, pass it to
 * notice_for and compare the result with literal text. Button actions are run against a window of
 * a fake app, and their effect is read from captured counters or from what the fake window
 * recorded. The texts are compared whole, so a change of wording must be made here too.
 */
#include "app/notices.h"

#include <gtest/gtest.h>

#include "fake_engine.h"

namespace velmora {
namespace {

using Reason = shell::DownloadFailed::Reason;

// Keeps the order of the buttons, so one comparison checks their number, order and wording.
std::vector<std::string> labels(const shell::Notice& notice) {
    std::vector<std::string> out;
    for (const auto& action : notice.actions) out.push_back(action.label);
    return out;
}

// An app with one window, for buttons that act in the window showing them.
struct OneWindowApp {
    // The manifest is given the address of the config member, so the label is set first, and
    // ready() runs before a test asks for the window.
    OneWindowApp() {
        config.label = "main";
        manifest.windows = {&config, 1};
        app = shell::testing::fake_app(manifest, std::make_shared<shell::testing::FakeEngine::Record>());
        app->ready();
    }
    // Dereferences the lookup without a check, so it may be called only while the window "main"
    // exists.
    shell::Window& window() { return *app->get_window("main"); }

    shell::WindowConfig config;
    shell::Manifest manifest;
    std::unique_ptr<shell::App> app;
};

TEST(Notices, SayWhatHappenedToTheFileOrAddressInOneSentence) {
    const std::string name = "Отчёт за квартал (1).pdf";
    std::string long_path = "https://example.invalid/" + std::string(40, 'a'), shown;
    // Each "я" takes two bytes in UTF-8. With 24 characters of prefix and 40 letters "a", the
    // address is 164 characters but 264 bytes long, so counting bytes and counting characters give
    // different cuts.
    for (int i = 0; i < 100; ++i) long_path += "я";
    // substr counts bytes: 24 + 40 single-byte characters leave room for 36 two-byte letters,
    // which makes 100 characters in 136 bytes.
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
        {shell::DownloadFailed{"archive.zip", Reason::Cancelled}, shell::Notice::Kind::Error,
         "Файл «archive.zip» не скачан: загрузка отменена."},
        {shell::DownloadRunning{"archive.zip", {3'500'000, 20'000'000}, {}}, shell::Notice::Kind::Info,
         "Скачивается файл «archive.zip»"},
        {shell::DownloadsWanted{}, shell::Notice::Kind::Info, "Сайт хочет скачать несколько файлов"},
        {shell::OpenFailed{"mailto:someone@example.invalid"}, shell::Notice::Kind::Error,
         "Не найдена программа, которая может открыть «mailto:someone@example.invalid»."},
        // A file or folder by its name, not its URI.
        {shell::OpenFailed{"file:///home/u/%D0%97%D0%B0%D0%B3%D1%80%D1%83%D0%B7%D0%BA%D0%B8"},
         shell::Notice::Kind::Error, "Не найдена программа, которая может открыть «Загрузки»."},
        // A long address ends in "…" after 100 characters, never inside one.
        {shell::OpenFailed{long_path}, shell::Notice::Kind::Error,
         "Не найдена программа, которая может открыть «" + shown + "»."},
        {shell::ComposeUnavailable{}, shell::Notice::Kind::Info,
         "Сервер не сообщил адрес для новых писем. Откройте новое письмо в веб-интерфейсе."},
        // The desktop's files for a new message: those waiting, then those left out.
        {shell::AttachmentsOffered{{"report.pdf"}, {}}, shell::Notice::Kind::Info,
         "Прикрепить «report.pdf» к новому письму"},
        {shell::AttachmentsOffered{{"report.pdf", name}, {"нет.doc"}}, shell::Notice::Kind::Info,
         "Прикрепить «report.pdf», «Отчёт за квартал (1).pdf» к новому письму. "
         "Файл «нет.doc» не найден или не читается"},
        {shell::AttachmentsOffered{{}, {"a.doc", "b.doc"}}, shell::Notice::Kind::Error,
         "Файлы «a.doc», «b.doc» не найдены или не читаются"},
    };
    for (const Case& c : cases) {
        const shell::Notice notice = notice_for(c.reason);
        EXPECT_EQ(notice.text, c.text);
        // The text is added to the failure message because it tells which row of the table failed.
        EXPECT_EQ(notice.kind, c.kind) << c.text;
    }
    EXPECT_EQ(labels(notice_for(shell::DownloadFinished{"/tmp/a.pdf"})),
              (std::vector<std::string>{"Открыть", "Показать в папке"}));
    // A failed download leaves nothing to open or show, so its notice has no buttons.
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
    // The fake window behind the interface records what it was asked to open or show, and the
    // checks below read those lists.
    auto* window = shell::testing::fake(app.get_window("main"));

    const std::filesystem::path file = "/home/u/Downloads/отчёт.pdf";
    const shell::Notice notice = notice_for(shell::DownloadFinished{file});
    // Actions are picked by position: 0 is "Открыть" and 1 is "Показать в папке", the order the
    // previous test fixes.
    notice.actions.at(0).run(*window);
    notice.actions.at(1).run(*window);
    // Opening passes a file URI in which each UTF-8 byte of the Cyrillic name is percent-encoded,
    // so "о" becomes %D0%BE. Showing in the folder passes the plain path.
    EXPECT_EQ(window->opened, std::vector<std::string>{"file:///home/u/Downloads/%D0%BE%D1%82%D1%87%D1%91%D1%82.pdf"});
    EXPECT_EQ(window->shown_in_folder, std::vector<std::filesystem::path>{file});
}

TEST(Notices, AmountsInTheUnitOfTheSizeWithADecimalComma) {
    using P = shell::DownloadProgress;
    // Units step by 1000, and the announced size picks the unit for both numbers: 300 000 000 of 1
    // 500 000 000 reads "0,3 из 1,5 ГБ". Below ten, one decimal is kept unless it is zero, so 999
    // 999 of 2 500 000 gives "0,9" and 1 000 000 gives "1". From ten up the decimals go, so 12 980
    // 000 gives "12".
    struct Case {
        P progress;
        std::string text;
    } cases[] = {
        {{3'500'000, 20'000'000}, "3,5 из 20 МБ"},
        {{0, 20'000'000}, "0 из 20 МБ"},
        {{12'980'000, 20'000'000}, "12 из 20 МБ"},
        // What arrived is cut, the size rounded: never "20 из 20" before the end.
        {{19'990'000, 20'000'000}, "19 из 20 МБ"},
        {{9'990'000, 19'999'999}, "9,9 из 20 МБ"},
        {{1'000'000, 5'000'000}, "1 из 5 МБ"},
        {{999'999, 2'500'000}, "0,9 из 2,5 МБ"},
        {{300'000'000, 1'500'000'000}, "0,3 из 1,5 ГБ"},
        {{500, 700}, "500 из 700 Б"},
        {{120'000, 640'000}, "120 из 640 КБ"},
        // No size announced: the amount alone, in its own unit.
        {{3'500'000, std::nullopt}, "3,5 МБ"},
        {{700'000, std::nullopt}, "700 КБ"},
        {{12'345, std::nullopt}, "12 КБ"},
        {{0, std::nullopt}, "0 Б"},
    };
    for (const Case& c : cases) EXPECT_EQ(amount_text(c.progress), c.text);
}

TEST(Notices, ARunningDownloadShowsItsBarAndItsButtonCancelsIt) {
    // The callback captures this counter by reference and raises it when the button runs, which
    // proves that the button reaches the download's own cancel function.
    int cancelled = 0;
    const shell::Notice known =
        notice_for(shell::DownloadRunning{"a.zip", {5'000'000, 20'000'000}, [&] { ++cancelled; }});
    // An ASSERT, because the next lines dereference the progress.
    ASSERT_TRUE(known.progress);
    EXPECT_EQ(known.progress->text, "5 из 20 МБ");
    // 5 000 000 of 20 000 000 bytes is a quarter of the bar.
    EXPECT_DOUBLE_EQ(known.progress->fraction.value(), 0.25);
    EXPECT_EQ(labels(known), std::vector<std::string>{"Отменить"});
    OneWindowApp app;
    known.actions[0].run(app.window());
    EXPECT_EQ(cancelled, 1);
    // Of unknown size: the bar pulses.
    const shell::Notice unknown = notice_for(shell::DownloadRunning{"a.zip", {3'500'000, std::nullopt}, {}});
    // Without a total there is no fraction to compute, yet the progress itself must still be
    // present to carry the amount.
    EXPECT_FALSE(unknown.progress->fraction);
    EXPECT_EQ(unknown.progress->text, "3,5 МБ");

    // Starts as false so that only the first button passing true can change it.
    bool answer = false;
    const shell::Notice wanted = notice_for(shell::DownloadsWanted{[&](bool allow) { answer = allow; }});
    EXPECT_EQ(labels(wanted), (std::vector<std::string>{"Разрешить", "Запретить"}));
    wanted.actions[0].run(app.window());
    EXPECT_TRUE(answer);
}

TEST(Notices, TheOfferToKeepALoginNamesTheUserAndTheServerAndItsButtonsSaveOrSayNever) {
    OneWindowApp app;
    shell::Window& window = app.window();

    // Both offers below share these counters, so the later check expects the total of the two.
    int saves = 0, nevers = 0;
    const shell::Notice offer =
        notice_for(shell::LoginOffered{"mail.company.ru", "alice", false, [&] { ++saves; }, [&] { ++nevers; }});
    EXPECT_EQ(offer.text, "Запомнить пароль пользователя alice для mail.company.ru?");
    EXPECT_EQ(labels(offer), (std::vector<std::string>{"Запомнить", "Не сейчас", "Никогда для этого сервера"}));
    // Runs all three buttons in turn. The first raises saves, the last raises nevers, and "Не
    // сейчас" must raise neither, hence one of each.
    for (const auto& action : offer.actions) action.run(window);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(nevers, 1);

    const shell::Notice update =
        notice_for(shell::LoginOffered{"mail.company.ru", "alice", true, [&] { ++saves; }, [&] { ++nevers; }});
    // With the flag set to true the question is about replacing a stored password. The user and
    // server are not named, and the "never" button is left out.
    EXPECT_EQ(update.text, "Обновить сохранённый пароль?");
    EXPECT_EQ(labels(update), (std::vector<std::string>{"Обновить", "Не сейчас"}));
    update.actions[0].run(window);
    // The second save comes on top of the one from the first offer.
    EXPECT_EQ(saves, 2);

    // The user name is the page's text: what would make the sentence read
    // otherwise (line breaks, direction marks) goes, a long one is cut, and
    // a form without a user name keeps the question about the server.
    const auto offered_to = [](std::string username) {
        // The callbacks can stay empty because only the text is read and no button is run.
        return notice_for(shell::LoginOffered{"mail.company.ru", std::move(username), false, {}, {}}).text;
    };
    // The marks and breaks are removed with no space in their place, so "mal", "lory" and "x"
    // close up to "malloryx".
    EXPECT_EQ(offered_to("mal\u202Elory\n\t\u2066x"), "Запомнить пароль пользователя malloryx для mail.company.ru?");
    EXPECT_EQ(offered_to("иван.петров"), "Запомнить пароль пользователя иван.петров для mail.company.ru?");
    // Of the 100 letters the first 64 stay, followed by "…".
    EXPECT_EQ(offered_to(std::string(100, 'a')),
              "Запомнить пароль пользователя " + std::string(64, 'a') + "… для mail.company.ru?");
    EXPECT_EQ(offered_to(""), "Запомнить пароль для mail.company.ru?");
    // A name made up only of removed characters is empty after cleaning and must be treated like a
    // missing one. The emptiness check therefore has to come after the cleaning.
    EXPECT_EQ(offered_to("\u200F\r"), "Запомнить пароль для mail.company.ru?");

    // What could not be kept is an error the user can only close.
    const shell::Notice password = notice_for(shell::LoginNotKept{shell::LoginNotKept::What::Password, {}});
    EXPECT_EQ(password.kind, shell::Notice::Kind::Error);
    EXPECT_EQ(password.text, "Не удалось сохранить пароль: связка ключей недоступна.");
    EXPECT_TRUE(password.actions.empty());
    // A detail that is supplied follows the colon word for word, while the password case above has
    // none and gets a built-in explanation instead.
    const shell::Notice never =
        notice_for(shell::LoginNotKept{shell::LoginNotKept::What::Never, "Отказано в доступе"});
    EXPECT_EQ(never.kind, shell::Notice::Kind::Error);
    EXPECT_EQ(never.text, "Не удалось запомнить ответ «Никогда для этого сервера»: Отказано в доступе");
}

TEST(Notices, TheQuestionBeforeQuittingNamesTheDownloadAndHowFarItCame) {
    // The last number counts the other running downloads. With 0 the sentence asks about one
    // ("её"), with 2 it adds "и ещё 2" and switches to the plural "их".
    const shell::Question one = quit_question_for({"archive.zip", {3'500'000, 20'000'000}, 0});
    EXPECT_EQ(one.text, "Идёт загрузка «archive.zip» (3,5 из 20 МБ). Прервать её и выйти?");
    EXPECT_EQ(one.yes, "Выйти");
    EXPECT_EQ(one.no, "Не выходить");
    // With no size announced, the brackets hold only the amount received.
    EXPECT_EQ(quit_question_for({"archive.zip", {3'500'000, std::nullopt}, 2}).text,
              "Идёт загрузка «archive.zip» (3,5 МБ) и ещё 2. Прервать их и выйти?");
}

}  // namespace
}  // namespace velmora
