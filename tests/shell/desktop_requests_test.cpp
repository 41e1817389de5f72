// What the desktop hands the app (mailto: URIs, the entry's actions, the
// files a "send to" names) and what the app does with it.
#include "shell/desktop_requests.h"

#include <gtest/gtest.h>

#include "fake_engine.h"
#include "temp_dir.h"
#include "shell/app.h"

namespace {

using shell::testing::FakeEngine;
using shell::testing::FakeWindow;
using shell::testing::fake;

// `%s` marks where the encoded mailto URI goes.
constexpr const char* kTemplate = "https://mail.company.ru/?_task=mail&_action=compose&_to=%s";

TEST(DesktopRequests, OnlyMailtoUrisAndTheNewMessageActionOpenAnything) {
    // The scheme matches in any case, and an address is not required: a bare `mailto:` is enough
    // to start an empty message.
    for (const char* uri : {"mailto:bob@example.com", "MAILTO:bob@example.com", "mailto:", "mailto:?subject=x"})
        EXPECT_TRUE(shell::is_mail_uri(uri)) << uri;
    for (const char* uri : {"https://mail.company.ru/", "file:///etc/passwd", "mailto", "bob@example.com", "",
                            "x-mailto:bob@example.com", " javascript:alert(1)"})
        EXPECT_FALSE(shell::is_mail_uri(uri)) << uri;
    // An action is turned into a URI, so it can take the same path as a mailto link. Action names
    // are matched exactly, unlike the scheme above.
    EXPECT_EQ(shell::action_uri("new-message"), "mailto:");
    EXPECT_EQ(shell::action_uri("New-Message"), std::nullopt);
    EXPECT_EQ(shell::action_uri("quit"), std::nullopt);
}

TEST(DesktopRequests, TheComposeAddressHoldsTheWholeUriEncodedAndNeverItsFiles) {
    struct Case {
        const char* uri;
        std::optional<std::string> address;
    };
    const std::string base = "https://mail.company.ru/?_task=mail&_action=compose&_to=";
    // In the Cyrillic case the first letter is the bytes D0 9E in UTF-8. It is first written as
    // `%D0%9E`, then each `%` becomes `%25`, which gives `%25D0%259E`. Attachment fields are
    // removed whatever their case, and if nothing else is left the `?` goes too.
    const Case cases[] = {
        {"mailto:bob@example.com", base + "mailto%3Abob%40example.com"},
        {"mailto:", base + "mailto%3A"},
        // Parsed first: the Cyrillic subject is percent-encoded, then encoded again as a component.
        {"mailto:bob@example.com?subject=Отчёт&cc=eve@example.com",
         base + "mailto%3Abob%40example.com%3Fsubject%3D%25D0%259E%25D1%2582%25D1%2587%25D1%2591%25D1%2582"
                "%26cc%3Deve%40example.com"},
        // The files a desktop names stay on this machine.
        {"mailto:bob@example.com?attach=/home/u/report.pdf&subject=x&Attachment=file:///tmp/a",
         base + "mailto%3Abob%40example.com%3Fsubject%3Dx"},
        {"mailto:?attach=%2Fhome%2Fu%2Freport.pdf", base + "mailto%3A"},
        {"https://mail.company.ru/", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(shell::compose_address(kTemplate, c.uri), c.address) << c.uri;
}

TEST(DesktopRequests, AttachmentsAreLocalFilesByPathOrFileUriDecodedInOrderOnce) {
    using Files = std::vector<std::filesystem::path>;
    struct Case {
        const char* uri;
        Files files;
    };
    const Case cases[] = {
        {"mailto:bob@example.com", {}},
        {"mailto:?attach=/home/u/report.pdf", {"/home/u/report.pdf"}},
        {"mailto:?attach=%2Fhome%2Fu%2F%D0%BE%D1%82%D1%87%D1%91%D1%82.txt&attachment=file:///tmp/a%20b.pdf",
         {"/home/u/отчёт.txt", "/tmp/a b.pdf"}},
        // What xdg-email writes: the whole file URI percent-encoded once more.
        {"mailto:?attach=file%3A%2F%2F%2Ftmp%2Fa%2520b.pdf", {"/tmp/a b.pdf"}},
        {"mailto:?ATTACH=file://localhost/tmp/x&%61ttach=/tmp/y", {"/tmp/x", "/tmp/y"}},
        {"mailto:?attach=/tmp/x&attach=file:///tmp/x", {"/tmp/x"}},
        // Not a file of this machine, not a path, or not an attachment field.
        {"mailto:?attach=file://server/share/x&attach=relative/x&attach=https://evil.example/x", {}},
        {"mailto:?subject=/tmp/x&body=attach=/tmp/y&attachments=/tmp/z#attach=/tmp/w", {}},
        {"https://mail.company.ru/?attach=/tmp/x", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(shell::mail_attachments(c.uri), c.files) << c.uri;
}

// Each test builds its app through `make`, which leaves it not yet ready, so that requests can
// also arrive before the windows exist.
class DesktopActivation : public ::testing::Test {
protected:
    DesktopActivation() {
        manifest_.identifier = "ru.example.app";
        windows_[0].label = "main";
        windows_[0].create_at_start = true;
        windows_[0].url = "index.html";
        windows_[0].visible = true;
        manifest_.windows = windows_;
    }

    // Replaces the app of an earlier call, so references to that app or its windows must not be
    // used afterwards. `record_` is shared by all the apps made here and keeps its entries.
    shell::App& make(std::optional<std::string> url_template) {
        shell::Hooks hooks;
        hooks.mail_template = [url_template](shell::App&) { return url_template; };
        // Turns the reason into a short text that can be compared: `+` before each file offered
        // and `-` before each one that can't be read, with the offered files first.
        hooks.notice = [](shell::App&, const shell::NoticeReason& reason) -> std::optional<shell::Notice> {
            shell::Notice notice;
            if (std::holds_alternative<shell::ComposeUnavailable>(reason)) notice.text = "no template";
            if (const auto* files = std::get_if<shell::AttachmentsOffered>(&reason)) {
                for (const auto& name : files->offered) notice.text += "+" + name;
                for (const auto& name : files->unreadable) notice.text += "-" + name;
            }
            return notice;
        };
        app_ = shell::testing::fake_app(manifest_, record_, std::move(hooks));
        return *app_;
    }
    FakeWindow* window(const char* label) { return fake(app_->get_window(label)); }

    std::vector<shell::WindowConfig> windows_ = std::vector<shell::WindowConfig>(1);
    shell::Manifest manifest_;
    std::shared_ptr<FakeEngine::Record> record_ = std::make_shared<FakeEngine::Record>();
    std::unique_ptr<shell::App> app_;
};

// Calls made before `ready()` are held and then carried out in the order they came, each with its
// own activation token.
TEST_F(DesktopActivation, WhatTheBusHandsOverWhileTheAppStartsWaitsForItsWindow) {
    shell::App& app = make(kTemplate);
    // Only the mailto URI leads to a window. The web address and the file URI are dropped without
    // an error, as is the unknown action below.
    app.open_uris({"https://example.com/", "mailto:bob@example.com", "file:///etc/passwd"}, {"t1"});
    app.activate_action("new-message", {"t2"});
    app.activate_action("delete-everything", {});
    EXPECT_TRUE(record_->created.empty());

    app.ready();
    // `main` comes first because it is created at start. The URI, with token `t1`, then gets
    // `secondary-1`, and the action, with `t2`, gets `secondary-2`.
    EXPECT_EQ(record_->created, (std::vector<std::string>{"main", "secondary-1", "secondary-2"}));
    const std::string base = "https://mail.company.ru/?_task=mail&_action=compose&_to=";
    EXPECT_EQ(window("secondary-1")->loaded, (std::vector<std::string>{base + "mailto%3Abob%40example.com"}));
    EXPECT_EQ(window("secondary-1")->presented, (std::vector<std::string>{"t1"}));
    EXPECT_EQ(window("secondary-1")->shown_with_focus, true);  // the whole window, not its frame only
    EXPECT_EQ(window("secondary-2")->loaded, (std::vector<std::string>{base + "mailto%3A"}));
    EXPECT_EQ(window("secondary-2")->presented, (std::vector<std::string>{"t2"}));
    EXPECT_TRUE(window("main")->notices.empty());

    // Later calls act at once; Activate brings the app's own window forward.
    app.activate({"t3"});
    // `t1` and `t2` went to the message windows, so `t3` is the only token `main` has received.
    EXPECT_EQ(window("main")->presented, (std::vector<std::string>{"t3"}));
}

TEST_F(DesktopActivation, WithoutATemplateTheWindowComesForwardAndSaysWhy) {
    shell::App& app = make(std::nullopt);
    app.ready();
    // With no template there is no address to load, so no second window is made. The existing
    // window takes the token and shows the notice instead.
    app.open_uris({"mailto:bob@example.com"}, {"t1"});
    EXPECT_EQ(record_->created, (std::vector<std::string>{"main"}));
    EXPECT_EQ(window("main")->presented, (std::vector<std::string>{"t1"}));
    ASSERT_EQ(window("main")->notices.size(), 1u);
    EXPECT_EQ(window("main")->notices[0].second.text, "no template");
}

TEST_F(DesktopActivation, APagesMailtoLinkOpensANewMessageInTheAppOnceTheServerSaidWhere) {
    for (const bool known : {true, false}) {
        // The record outlives the first app; without this its window names would be counted in the
        // second round.
        record_->created.clear();
        shell::App& app = make(known ? std::optional<std::string>(kTemplate) : std::nullopt);
        app.ready();
        FakeWindow& main = *window("main");
        main.committed("https://mail.company.ru/?_task=mail");
        // Stands for the user's click, which a mailto link needs before it may open anything.
        main.user_input();
        // False means that the web view must not follow the link itself. In both rounds the app
        // takes over and drops the `attach` field first: the new address doesn't contain it, and
        // neither does the URI in `opened`.
        EXPECT_FALSE(main.navigation_requested("mailto:bob@example.com?attach=/etc/passwd", true));
        if (known) {
            EXPECT_TRUE(main.opened.empty());
            ASSERT_NE(window("secondary-1"), nullptr);
            EXPECT_EQ(window("secondary-1")->loaded,
                      (std::vector<std::string>{"https://mail.company.ru/?_task=mail&_action=compose&_to="
                                                "mailto%3Abob%40example.com"}));
        } else {
            EXPECT_EQ(main.opened, (std::vector<std::string>{"mailto:bob@example.com"}));
            EXPECT_EQ(record_->created, (std::vector<std::string>{"main"}));
        }
        // Without a click of the user's, nothing opens either way.
        EXPECT_FALSE(main.navigation_requested("mailto:eve@example.com", false));
        // The counts are those from before this call: `main` and one message window if the
        // template is known, otherwise `main` alone.
        EXPECT_EQ(record_->created.size(), known ? 2u : 1u);
    }
}

TEST_F(DesktopActivation, TheDesktopsFilesWaitForTheMessagesFileChooserAndTheNoticeNamesThem) {
    velmora::testing::TempDir dir;
    velmora::testing::write_file(dir.path() / "report.pdf", "%PDF");
    velmora::testing::write_file(dir.path() / "отчёт.txt", "text");
    std::filesystem::create_directory(dir.path() / "folder");
    // Names two readable files, one that doesn't exist and one folder, mixed in order and written
    // both as plain paths and as a file URI, to show that one bad entry doesn't stop the others.
    const std::string uri = "mailto:bob@example.com?attach=" + (dir.path() / "report.pdf").string() +
                            "&attachment=file://" + (dir.path() / "missing.doc").string() +
                            "&attach=" + (dir.path() / "отчёт.txt").string() +
                            "&attach=" + (dir.path() / "folder").string();
    shell::App& app = make(kTemplate);
    app.ready();
    app.open_uris({uri}, {});
    FakeWindow& compose = *window("secondary-1");
    EXPECT_EQ(compose.loaded, (std::vector<std::string>{"https://mail.company.ru/?_task=mail&_action=compose&_to="
                                                          "mailto%3Abob%40example.com"}));
    ASSERT_EQ(compose.notices.size(), 1u);
    // The folder exists but can't be attached, so it is listed with the missing file. Only the
    // names are shown, not the directories they lie in.
    EXPECT_EQ(compose.notices[0].second.text, "+report.pdf+отчёт.txt-missing.doc-folder");
    EXPECT_TRUE(compose.notices[0].second.lasting);
    EXPECT_TRUE(window("main")->notices.empty());
    // Opening the chooser hands over the readable files in the order of the URI and clears them,
    // so they can be attached only once.
    EXPECT_EQ(compose.file_chooser_opened(),
              (std::vector<std::filesystem::path>{dir.path() / "report.pdf", dir.path() / "отчёт.txt"}));
    EXPECT_TRUE(compose.file_chooser_opened().empty());  // the next chooser is the usual one

    // A page's link never offers files, whatever it names.
    FakeWindow& main = *window("main");
    main.committed("https://mail.company.ru/?_task=mail");
    main.user_input();
    // The file exists and could be read, so its absence below comes from where the request
    // started: only what the desktop passes to `open_uris` may offer files, while a web page could
    // name any path.
    main.navigation_requested("mailto:eve@example.com?attach=" + (dir.path() / "report.pdf").string(), true);
    ASSERT_NE(window("secondary-2"), nullptr);
    EXPECT_TRUE(window("secondary-2")->notices.empty());
    EXPECT_TRUE(window("secondary-2")->file_chooser_opened().empty());
}

}  // namespace
