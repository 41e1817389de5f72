#include "shell/logins.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>

#include "fake_engine.h"

namespace {

using shell::LoginOffer;
using shell::LoginReport;
using shell::SavedLogin;
using shell::testing::fake;
using shell::testing::FakeEngine;
using shell::testing::FakeWindow;

TEST(LoginReport, ReadsTheScriptsThreeReportsAndNothingElse) {
    auto submitted = shell::parse_login_report(R"({"kind":"submitted","passwords":1,"username":"alice","password":"s3"})");
    ASSERT_TRUE(submitted);
    EXPECT_EQ(submitted->kind, LoginReport::Kind::Submitted);
    EXPECT_EQ(submitted->username, "alice");
    EXPECT_EQ(submitted->password, "s3");
    auto form = shell::parse_login_report(R"({"kind":"form","passwords":1})");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->kind, LoginReport::Kind::Form);
    auto page = shell::parse_login_report(R"({"kind":"page","passwords":0})");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->kind, LoginReport::Kind::Page);

    const std::string refused[] = {
        "",
        "not json",
        "[]",
        R"("form")",
        R"({"kind":"fill","passwords":1})",
        R"({"kind":"form"})",
        R"({"kind":"form","passwords":"1"})",
        R"({"kind":"form","passwords":-1})",
        R"({"kind":"form","passwords":1.5})",
        R"({"kind":7,"passwords":1})",
        R"({"kind":"submitted","passwords":1,"username":["alice"],"password":"x"})",
        R"({"kind":"submitted","passwords":1,"username":"alice","password":{}})",
        R"({"kind":"submitted","passwords":1,"username":"alice","password":")" + std::string(20000, 'x') + "\"}",
    };
    for (const auto& text : refused) EXPECT_FALSE(shell::parse_login_report(text)) << text.substr(0, 80);
}

TEST(LoginReport, ThePatternNamesTheOriginsSchemeAndHostOnly) {
    EXPECT_EQ(shell::login_page_pattern("https://mail.company.ru"), "https://mail.company.ru/*");
    EXPECT_EQ(shell::login_page_pattern("http://127.0.0.1:8080"), "http://127.0.0.1/*");
    EXPECT_EQ(shell::login_page_pattern("http://[::1]:8080"), "http://[::1]/*");
    for (const char* refused : {"", "null", "https://mail.company.ru/inbox", "app://localhost", "not a url"})
        EXPECT_EQ(shell::login_page_pattern(refused), "") << refused;
}

constexpr const char* kServer = "https://mail.company.ru";

LoginReport sent(std::string user, std::string password, int fields = 1) {
    return {LoginReport::Kind::Submitted, std::move(user), std::move(password), fields};
}
LoginReport page(int fields) { return {LoginReport::Kind::Page, {}, {}, fields}; }

TEST(LoginWatch, OnlyAFormSentAndANextDocumentWithoutPasswordFieldsIsALoginThatWorked) {
    const SavedLogin alice{"alice", "s3"};
    // The user's Enter or click, then the script's report of the form it sent.
    const auto user_sends = [](shell::LoginWatch& watch, LoginReport report) {
        watch.user_input();
        return watch.reported(std::move(report));
    };
    {
        shell::LoginWatch watch;
        watch.committed(true);
        EXPECT_FALSE(watch.reported(page(1)));  // the login page itself
        EXPECT_FALSE(user_sends(watch, sent("alice", "s3")));
        watch.committed(true);
        EXPECT_EQ(watch.reported(page(0)), alice);
        EXPECT_FALSE(watch.reported(page(0)));  // told once
    }
    {  // The form comes back: a wrong password.
        shell::LoginWatch watch;
        watch.committed(true);
        user_sends(watch, sent("alice", "wrong"));
        watch.committed(true);
        EXPECT_FALSE(watch.reported(page(1)));
        watch.committed(true);
        EXPECT_FALSE(watch.reported(page(0)));
    }
    {  // Changing a password, an empty one, or the report of the page it was sent from.
        shell::LoginWatch watch;
        watch.committed(true);
        user_sends(watch, sent("alice", "old", 3));
        watch.committed(true);
        EXPECT_FALSE(watch.reported(page(0)));
        user_sends(watch, sent("alice", ""));
        watch.committed(true);
        EXPECT_FALSE(watch.reported(page(0)));
        user_sends(watch, sent("alice", "s3"));
        EXPECT_FALSE(watch.reported(page(0)));
    }
    {  // Leaving the server on the way drops it, even when the next page is back on it.
        shell::LoginWatch watch;
        watch.committed(true);
        user_sends(watch, sent("alice", "s3"));
        watch.committed(false);
        watch.committed(true);
        EXPECT_FALSE(watch.reported(page(0)));
    }
    {  // A redirect in between: the last document tells.
        shell::LoginWatch watch;
        watch.committed(true);
        user_sends(watch, sent("alice", "s3"));
        watch.committed(true);
        watch.committed(true);
        EXPECT_EQ(watch.reported(page(0)), alice);
    }
}

TEST(LoginWatch, AFormCountsAsSentOncePerInputOfTheUser) {
    // A page that sends its form by script: before any input, and again and
    // again after one, with the user name it likes.
    shell::LoginWatch watch;
    watch.committed(true);
    EXPECT_FALSE(watch.reported(sent("mallory", "s3")));
    watch.committed(true);
    EXPECT_FALSE(watch.reported(page(0)));

    watch.user_input();
    watch.reported(sent("alice", "s3"));
    watch.reported(sent("mallory", "s3"));  // the same input: still alice's
    watch.committed(true);
    EXPECT_EQ(watch.reported(page(0)), (SavedLogin{"alice", "s3"}));
    watch.reported(sent("mallory", "s3"));
    watch.committed(true);
    EXPECT_FALSE(watch.reported(page(0)));
}

TEST(LoginFill, TheLoginGoesInOnlyAtAnInputOfTheUserAfterTheFormCameIntoView) {
    const SavedLogin alice{"alice", "s3"};
    const auto fill_of = [&](const std::optional<shell::LoginFill::Fill>& fill) {
        return fill && fill->login == alice && fill->origin == kServer;
    };
    {  // The keyring first: the login waits for the user. Input before the
       // form, or keys that type text, fill nothing.
        shell::LoginFill fill;
        EXPECT_FALSE(fill.user_input(false));
        EXPECT_TRUE(fill.form_shown());
        EXPECT_FALSE(fill.form_shown());  // the keyring is asked once a document
        EXPECT_FALSE(fill.found(alice, kServer));
        EXPECT_FALSE(fill.user_input(true));
        EXPECT_TRUE(fill_of(fill.user_input(false)));
        EXPECT_FALSE(fill.user_input(false));  // the script has it
        fill.answered(true);
        EXPECT_FALSE(fill.user_input(false));
    }
    {  // The user first: the login goes in as the keyring gives it.
        shell::LoginFill fill;
        fill.form_shown();
        EXPECT_FALSE(fill.user_input(false));
        EXPECT_TRUE(fill_of(fill.found(alice, kServer)));
    }
    {  // No form in view when the script came to fill: the next input tries again.
        shell::LoginFill fill;
        fill.form_shown();
        fill.found(alice, kServer);
        ASSERT_TRUE(fill.user_input(false));
        fill.answered(false);
        EXPECT_TRUE(fill_of(fill.user_input(false)));
    }
    {  // A new document forgets the last one's form, login and input.
        shell::LoginFill fill;
        fill.form_shown();
        fill.user_input(false);
        fill.committed();
        EXPECT_FALSE(fill.found(alice, kServer));
        EXPECT_TRUE(fill.form_shown());
        EXPECT_FALSE(fill.found(alice, kServer));
    }
}

TEST(LoginOffer, NewUserSavesAnotherPasswordUpdatesTheSameOneIsNothing) {
    const std::vector<SavedLogin> kept = {{"bob", "b"}, {"alice", "old"}};
    EXPECT_EQ(shell::offer_for({"carol", "c"}, kept), LoginOffer::Save);
    EXPECT_EQ(shell::offer_for({"alice", "new"}, kept), LoginOffer::Update);
    EXPECT_EQ(shell::offer_for({"bob", "b"}, kept), LoginOffer::None);
    EXPECT_EQ(shell::offer_for({"alice", "a"}, {}), LoginOffer::Save);
}

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/velmora-logins-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

TEST(NeverSaveList, KeptAcrossRunsAndAnUnreadableFileMeansNone) {
    TempDir dir;
    const auto file = dir.path() / "data" / "never.json";
    {
        shell::NeverSaveList list(file);
        EXPECT_FALSE(list.contains("https://mail.company.ru"));
        ASSERT_TRUE(list.add("https://mail.company.ru"));
        ASSERT_TRUE(list.add("https://mail.company.ru"));
    }
    shell::NeverSaveList again(file);
    EXPECT_TRUE(again.contains("https://mail.company.ru"));
    EXPECT_FALSE(again.contains("http://mail.company.ru"));

    for (const char* garbage : {"{\"a\":1}", "[1, null, ", "\xff\xfe"}) {
        std::ofstream(file, std::ios::trunc) << garbage;
        shell::NeverSaveList list(file);
        EXPECT_FALSE(list.contains("https://mail.company.ru")) << garbage;
    }
    // A FIFO in its place is never opened: that would hold the app for ever.
    std::filesystem::remove(file);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    shell::NeverSaveList list(file);
    EXPECT_FALSE(list.contains("https://mail.company.ru"));
}

// A keyring whose answers the test gives when it wants to.
class FakeKeyring final : public shell::LoginStore {
public:
    std::map<std::string, std::vector<SavedLogin>> kept;
    bool reachable = true;
    bool refuses_saves = false;  // as a keyring that stays locked, or whose collection cannot be written
    std::deque<std::function<void()>> answers;
    std::vector<std::tuple<std::string, SavedLogin, std::string>> saved;  // origin, login, label
    int finds = 0;

    void find(const std::string& origin, std::function<void(std::optional<std::vector<SavedLogin>>)> done) override {
        ++finds;
        answers.push_back([this, origin, done] {
            if (!reachable) return done(std::nullopt);
            done(kept[origin]);
        });
    }
    void save(const std::string& origin, const SavedLogin& login, const std::string& label,
              std::function<void(bool)> done) override {
        if (refuses_saves) return done(false);
        saved.emplace_back(origin, login, label);
        auto& logins = kept[origin];
        std::erase_if(logins, [&](const SavedLogin& l) { return l.username == login.username; });
        logins.insert(logins.begin(), login);
        done(true);
    }
    void answer_all() {
        while (!answers.empty()) {
            auto next = std::move(answers.front());
            answers.pop_front();
            next();
        }
    }
};

class Logins : public ::testing::Test {
protected:
    Logins() {
        config_.label = "main";
        config_.title = "velmora";
        config_.url = "index.html";
        config_.create_at_start = true;
        manifest_.identifier = "ru.example.app";
        manifest_.product_name = "velmora";
        manifest_.windows = {&config_, 1};
        record_->logins = &keyring_;
        shell::Hooks hooks;
        hooks.inside_origin = [](shell::App&, std::string_view origin) { return origin == kServer; };
        hooks.login_origin = [this](shell::App&) { return server_; };
        hooks.error_page = [](shell::App&, const shell::LoadFailure&) { return std::optional<std::string>("<p>x</p>"); };
        hooks.notice = [](shell::App&, const shell::NoticeReason& reason) -> std::optional<shell::Notice> {
            if (const auto* lost = std::get_if<shell::LoginNotKept>(&reason)) {
                const bool password = lost->what == shell::LoginNotKept::What::Password;
                return shell::Notice{shell::Notice::Kind::Error, (password ? "not kept: password" : "not kept: never ") + lost->reason, {}};
            }
            const auto* offered = std::get_if<shell::LoginOffered>(&reason);
            if (offered == nullptr) return std::nullopt;
            auto save = offered->save;
            auto never = offered->never;
            shell::Notice notice;
            notice.text = (offered->update ? "update " : "save ") + offered->username + "@" + offered->host;
            notice.actions = {{"yes", [save](shell::Window&) { save(); }},
                              {"later", [](shell::Window&) {}},
                              {"never", [never](shell::Window&) { if (never) never(); }}};
            return notice;
        };
        shell::BaseDirs dirs;
        dirs.data = dir_.path();
        app_ = shell::testing::fake_app(manifest_, record_, std::move(hooks), {}, std::move(dirs));
        app_->ready();
    }

    FakeWindow& main() { return *fake(app_->get_window("main")); }
    static void go(FakeWindow& window, const std::string& url) {
        window.load_started();
        window.committed(url);
    }
    // The login script's report, as the window's backend passes it on.
    static void report(FakeWindow& window, const std::string& json) { window.login_reported(json); }
    // The user sends the form with Enter or a click, and the script reports it.
    static void send(FakeWindow& window, const std::string& user, const std::string& password) {
        window.user_input();
        report(window, R"({"kind":"submitted","passwords":1,"username":")" + user + R"(","password":")" + password +
                           "\"}");
    }
    // A login through the server's form, answered with a page without it.
    void log_in(FakeWindow& window, const std::string& user, const std::string& password,
                const std::string& origin = kServer) {
        go(window, origin + "/login");
        send(window, user, password);
        go(window, origin + "/mail");
        report(window, R"({"kind":"page","passwords":0})");
        keyring_.answer_all();
    }

    TempDir dir_;
    std::string server_ = kServer;
    FakeKeyring keyring_;
    shell::WindowConfig config_;
    shell::Manifest manifest_;
    std::shared_ptr<FakeEngine::Record> record_ = std::make_shared<FakeEngine::Record>();
    std::unique_ptr<shell::App> app_;
};

TEST_F(Logins, ALoginThatWorkedIsOfferedAndKeptOnlyWhenTheUserSaysSo) {
    log_in(main(), "alice", "s3");
    ASSERT_NE(main().notice_saying("save alice@mail.company.ru"), nullptr);
    EXPECT_TRUE(keyring_.saved.empty());
    ASSERT_TRUE(main().press("save", "yes"));
    EXPECT_EQ(main().notice_saying("save"), nullptr);  // answered, gone
    ASSERT_EQ(keyring_.saved.size(), 1u);
    EXPECT_EQ(keyring_.saved[0], std::make_tuple(std::string(kServer), SavedLogin{"alice", "s3"},
                                                 std::string("velmora — alice@mail.company.ru")));

    // The same login again offers nothing; a new password offers the update.
    log_in(main(), "alice", "s3");
    EXPECT_EQ(main().notice_saying("mail.company.ru"), nullptr);
    log_in(main(), "alice", "s4");
    ASSERT_TRUE(main().press("update alice@mail.company.ru", "yes"));
    EXPECT_EQ(keyring_.kept[kServer], (std::vector<SavedLogin>{{"alice", "s4"}}));
}

TEST_F(Logins, LaterAsksAgainNeverDoesNotAndNoKeyringMeansNoOffer) {
    log_in(main(), "alice", "s3");
    ASSERT_TRUE(main().press("save", "later"));
    log_in(main(), "alice", "s3");
    ASSERT_TRUE(main().press("save", "never"));
    EXPECT_TRUE(keyring_.saved.empty());
    log_in(main(), "bob", "b");
    EXPECT_EQ(main().notice_saying("save"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(*app_->path().app_data_dir() / "never-save-logins.json"));

    // Another server's login: no keyring on the bus says nothing at all,
    // and is not asked again in this run.
    server_ = "https://other.company.ru";
    keyring_.reachable = false;
    log_in(main(), "alice", "s3", server_);
    EXPECT_TRUE(main().notices.empty());
    const int asked = keyring_.finds;
    keyring_.reachable = true;
    log_in(main(), "alice", "s3", server_);
    EXPECT_EQ(keyring_.finds, asked);
    EXPECT_TRUE(main().notices.empty());
}

TEST_F(Logins, WhatTheKeyringOrTheNeverListCouldNotKeepIsSaid) {
    keyring_.refuses_saves = true;
    log_in(main(), "alice", "s3");
    ASSERT_TRUE(main().press("save", "yes"));
    EXPECT_EQ(main().notice_saying("save"), nullptr);
    const shell::Notice* said = main().notice_saying("not kept: password");
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(said->kind, shell::Notice::Kind::Error);

    // The list's file cannot be written (a folder stands in its place): the
    // answer still holds for this run, and the user hears it will not last.
    std::filesystem::create_directories(*app_->path().app_data_dir() / "never-save-logins.json");
    log_in(main(), "alice", "s3");
    ASSERT_TRUE(main().press("save", "never"));
    said = main().notice_saying("not kept: never ");
    ASSERT_NE(said, nullptr);
    EXPECT_GT(said->text.size(), std::string("not kept: never ").size());  // with the system's reason
    main().notices.clear();
    log_in(main(), "alice", "s3");
    EXPECT_TRUE(main().notices.empty());
}

TEST_F(Logins, AnAnswerForAWindowThatClosedReachesNoWindowOpenedAfterIt) {
    keyring_.kept[kServer] = {{"alice", "s3"}};
    const std::string login = std::string(kServer) + "/login";
    // A pop-out shows the login form and has a login that worked; it closes
    // before the keyring answers, and another pop-out opens in its place,
    // on its first document as the first one was.
    main().user_input();
    FakeWindow* first = fake(main().new_window_requested(login, true));
    ASSERT_NE(first, nullptr);
    go(*first, login);
    report(*first, R"({"kind":"form","passwords":1})");
    send(*first, "bob", "b");
    go(*first, std::string(kServer) + "/mail");
    report(*first, R"({"kind":"page","passwords":0})");
    const shell::WindowId gone = first->id();
    first->closed();
    main().user_input();
    FakeWindow* second = fake(main().new_window_requested(login, true));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->id(), gone);
    go(*second, std::string(kServer) + "/mail");
    keyring_.answer_all();
    EXPECT_TRUE(second->filled.empty());
    EXPECT_TRUE(second->notices.empty());
    EXPECT_EQ(main().notice_saying("save"), nullptr);
}

TEST_F(Logins, TheScriptIsBelievedOnlyOnTheKeptOriginsDocuments) {
    keyring_.kept[kServer] = {{"alice", "s3"}};
    const std::string form = R"({"kind":"form","passwords":1})";
    // Another origin, the app's own page, our error page in the server's
    // place, a change-password form: no keyring call at all.
    go(main(), "https://evil.example/login");
    report(main(), form);
    log_in(main(), "mallory", "x", "https://evil.example");
    go(main(), "app://localhost/index.html");
    report(main(), form);
    ASSERT_TRUE(main().load_failed({shell::LoadFailure::Kind::Unreachable, std::string(kServer) + "/login"}));
    main().committed(std::string(kServer) + "/login");
    report(main(), form);
    go(main(), std::string(kServer) + "/password");
    report(main(), R"({"kind":"form","passwords":2})");
    EXPECT_EQ(keyring_.finds, 0);

    // The server's login form is filled once, for the document that showed
    // it, when the user comes to the page; the script's answer for an older
    // document changes nothing.
    go(main(), std::string(kServer) + "/login");
    report(main(), form);
    report(main(), form);
    keyring_.answer_all();
    EXPECT_TRUE(main().filled.empty());
    main().user_input();
    ASSERT_EQ(main().filled.size(), 1u);
    EXPECT_EQ(main().filled[0], std::make_pair(SavedLogin{"alice", "s3"}, std::string(kServer)));
    main().login_fill_answered(main().document_serial() - 1, false);
    main().user_input();
    EXPECT_EQ(main().filled.size(), 1u);
    main().login_fill_answered(main().document_serial(), false);  // no form in view
    main().user_input();
    EXPECT_EQ(main().filled.size(), 2u);
    main().login_fill_answered(main().document_serial(), true);
    main().user_input();
    EXPECT_EQ(main().filled.size(), 2u);

    // A keyring that answers after the user went on fills nothing.
    go(main(), std::string(kServer) + "/login");
    report(main(), form);
    main().user_input();
    go(main(), std::string(kServer) + "/mail");
    keyring_.answer_all();
    main().user_input();
    EXPECT_EQ(main().filled.size(), 2u);

    // Nor does our error page in the server's place.
    go(main(), std::string(kServer) + "/login");
    report(main(), form);
    keyring_.answer_all();
    ASSERT_TRUE(main().load_failed({shell::LoadFailure::Kind::Unreachable, std::string(kServer) + "/login"}));
    main().committed(std::string(kServer) + "/login");
    main().user_input();
    EXPECT_EQ(main().filled.size(), 2u);

    // A pop-out of the server's origin is the server's too.
    main().user_input();
    FakeWindow* popup = fake(main().new_window_requested(std::string(kServer) + "/login", true));
    ASSERT_NE(popup, nullptr);
    go(*popup, std::string(kServer) + "/login");
    report(*popup, form);
    popup->user_input();
    keyring_.answer_all();
    EXPECT_EQ(popup->filled.size(), 1u);
}

TEST_F(Logins, TheScriptGoesIntoTheKeptOriginsDocumentsAsTheOriginIsWhenTheyCome) {
    // The app's first load put it in, for the server's top documents on any port.
    ASSERT_EQ(main().page_scripts.size(), 1u);
    const shell::PageScript& script = main().page_scripts.begin()->second;
    EXPECT_EQ(script.world, shell::kLoginWorld);
    EXPECT_EQ(script.pattern, "https://mail.company.ru/*");
    EXPECT_TRUE(script.source.ends_with(R"()("https://mail.company.ru");)")) << script.source.substr(script.source.size() - 60);

    // The user changes servers: a server page about to come gets the new
    // server's script in the old one's place; no server, no script.
    server_ = "https://other.company.ru:8443";
    main().response_received({"https://other.company.ru:8443/", true, "", true, 200});
    ASSERT_EQ(main().page_scripts.size(), 1u);
    EXPECT_EQ(main().page_scripts.begin()->second.pattern, "https://other.company.ru/*");
    EXPECT_TRUE(main().page_scripts.begin()->second.source.ends_with(R"()("https://other.company.ru:8443");)"));
    server_.clear();
    main().load("https://other.company.ru:8443/");
    EXPECT_TRUE(main().page_scripts.empty());
    server_ = kServer;
    main().load(kServer);
    EXPECT_EQ(main().page_scripts.begin()->second.pattern, "https://mail.company.ru/*");
}

// A report counts only with the token of a window's current document: not
// the last document's, not one made up, not one of a window that is gone.
// Another window's token speaks for that window's document alone, whichever
// web view's handler passed it on.
TEST_F(Logins, OnlyTheTokenOfAWindowsCurrentDocumentIsHeard) {
    keyring_.kept[kServer] = {{"alice", "s3"}};
    const std::string login = std::string(kServer) + "/login";
    const std::string form = R"({"kind":"form","passwords":1})";
    go(main(), login);
    const std::string last = main().login_token();
    go(main(), login);
    const std::string current = main().login_token();
    EXPECT_EQ(current.size(), 32u);
    EXPECT_NE(last, current);
    main().user_input();
    FakeWindow* popup = fake(main().new_window_requested(login, true));
    ASSERT_NE(popup, nullptr);
    go(*popup, login);
    const std::string popups = popup->login_token();
    main().user_input();
    FakeWindow* gone = fake(main().new_window_requested(login, true));
    ASSERT_NE(gone, nullptr);
    go(*gone, login);
    const std::string gones = gone->login_token();
    gone->closed();

    for (const std::string& token : {last, std::string(32, '0'), std::string(), gones})
        shell::Window::login_script_message(token, form);
    keyring_.answer_all();
    EXPECT_EQ(keyring_.finds, 0);

    shell::Window::login_script_message(popups, form);
    keyring_.answer_all();
    EXPECT_EQ(keyring_.finds, 1);
    popup->user_input();
    main().user_input();
    EXPECT_EQ(popup->filled.size(), 1u);
    EXPECT_TRUE(main().filled.empty());

    // The window's own fill names the document it is for.
    shell::Window::login_script_message(current, form);
    keyring_.answer_all();
    main().user_input();
    ASSERT_EQ(main().filled.size(), 1u);
    EXPECT_EQ(main().page_calls.back().arguments.at("token"), current);
}

TEST_F(Logins, AWindowOffersOneLoginAtATimeTheNewestInPlaceOfTheLast) {
    log_in(main(), "alice", "s3");
    log_in(main(), "bob", "b");
    log_in(main(), "carol", "c");
    ASSERT_EQ(main().notices.size(), 1u);
    EXPECT_EQ(main().notices[0].second.text, "save carol@mail.company.ru");
    ASSERT_TRUE(main().press("save", "yes"));
    EXPECT_EQ(keyring_.kept[kServer], (std::vector<SavedLogin>{{"carol", "c"}}));

    // Another window's offer is its own.
    main().user_input();
    FakeWindow* popup = fake(main().new_window_requested(std::string(kServer) + "/login", true));
    ASSERT_NE(popup, nullptr);
    log_in(main(), "dave", "d");
    log_in(*popup, "erin", "e");
    EXPECT_NE(main().notice_saying("save dave@"), nullptr);
    EXPECT_NE(popup->notice_saying("save erin@"), nullptr);
}

}  // namespace
