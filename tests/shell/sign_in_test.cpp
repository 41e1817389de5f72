#include "shell/sign_in.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <tuple>

#include "fake_engine.h"
#include "temp_dir.h"

namespace {

using shell::SavedLogin;
using shell::SignInAnswer;
using shell::SignInChallenge;
using shell::testing::fake;
using shell::testing::FakeEngine;
using shell::testing::FakeWindow;

constexpr char kServer[] = "http://mail.company.ru";

// A keyring that keeps sign-in answers by place and realm, and answers
// when the test says so.
class SignInKeyring final : public shell::LoginStore {
public:
    std::map<std::pair<std::string, std::string>, SavedLogin> kept;
    std::vector<std::tuple<std::string, std::string, SavedLogin>> saves;  // place, realm, login
    std::deque<std::function<void()>> answers;

    void find(const std::string&, std::function<void(std::optional<std::vector<SavedLogin>>)> done) override {
        done(std::vector<SavedLogin>{});
    }
    void save(const std::string&, const SavedLogin&, const std::string&, std::function<void(bool)> done) override {
        done(false);
    }
    void find_sign_in(const std::string& place, const std::string& realm,
                      std::function<void(std::optional<SavedLogin>)> done) override {
        answers.push_back([this, key = std::pair{place, realm}, done] {
            auto it = kept.find(key);
            done(it == kept.end() ? std::nullopt : std::optional<SavedLogin>(it->second));
        });
    }
    void save_sign_in(const std::string& place, const std::string& realm, const SavedLogin& login,
                      const std::string&, std::function<void(bool)> done) override {
        saves.emplace_back(place, realm, login);
        kept[{place, realm}] = login;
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

SignInChallenge server(std::string origin = kServer, bool retry = false, std::string realm = "Почта") {
    SignInChallenge c;
    c.origin = std::move(origin);
    c.host = "mail.company.ru";
    c.port = 80;
    c.realm = std::move(realm);
    c.retry = retry;
    return c;
}

SignInChallenge proxy(bool retry = false) {
    SignInChallenge c;
    c.proxy = true;
    c.host = "proxy.company.ru";
    c.port = 3128;
    c.realm = "squid";
    c.retry = retry;
    return c;
}

class SignIn : public ::testing::Test {
protected:
    SignIn() {
        config_.label = "main";
        config_.title = "velmora";
        config_.url = "index.html";
        config_.create_at_start = true;
        manifest_.identifier = "ru.example.app";
        manifest_.product_name = "velmora";
        manifest_.windows = {&config_, 1};
        record_->logins = &keyring_;
        shell::Hooks hooks;
        hooks.login_origin = [this](shell::App&) { return server_; };
        shell::BaseDirs dirs;
        dirs.data = dir_.path();
        app_ = shell::testing::fake_app(manifest_, record_, std::move(hooks), {}, std::move(dirs));
        app_->ready();
    }

    FakeWindow& main() { return *fake(app_->get_window("main")); }
    // The user types into the dialog shown last and presses the button.
    void answer(const std::string& user, const std::string& password, bool remember = false) {
        main().sign_in_answered(SignInAnswer{{user, password}, remember});
    }
    // A request that finds nothing in the keyring and so shows the dialog.
    bool request(const SignInChallenge& c) {
        const bool taken = main().sign_in_requested(c);
        keyring_.answer_all();
        return taken;
    }

    velmora::testing::TempDir dir_;
    std::string server_ = kServer;
    SignInKeyring keyring_;
    shell::WindowConfig config_;
    shell::Manifest manifest_;
    std::shared_ptr<FakeEngine::Record> record_ = std::make_shared<FakeEngine::Record>();
    std::unique_ptr<shell::App> app_;
};

TEST_F(SignIn, OnlyTheSavedServerAndTheProxyGetADialogOneAtATime) {
    struct Case {
        const char* what;
        std::string saved;
        SignInChallenge challenge;
        bool dialog;
    };
    const Case cases[] = {
        {"the saved server", kServer, server(), true},
        {"a frame of another port", kServer, server("http://mail.company.ru:8080"), false},
        {"another scheme", kServer, server("https://mail.company.ru"), false},
        {"another host", kServer, server("http://evil.example"), false},
        {"no saved server", "", server(""), false},
        {"the proxy, for any page", "", proxy(), true},
    };
    for (const Case& c : cases) {
        server_ = c.saved;
        const auto shown = main().sign_in_forms.size();
        EXPECT_EQ(request(c.challenge), c.dialog) << c.what;
        EXPECT_EQ(main().sign_in_forms.size(), shown + (c.dialog ? 1 : 0)) << c.what;
        // A second request while the dialog is open is refused, and no
        // second dialog stacks up.
        if (c.dialog) {
            EXPECT_FALSE(request(c.challenge)) << c.what;
            EXPECT_EQ(main().sign_in_forms.size(), shown + 1) << c.what;
            main().sign_in_answered(std::nullopt);
            EXPECT_EQ(main().sign_ins.back(), std::nullopt) << c.what;
            main().user_input();
        }
    }
    // A refused request holds nothing: the answers are the two cancels above.
    EXPECT_EQ(main().sign_ins.size(), 2u);
}

TEST_F(SignIn, TheDialogSaysWhatItIsAskedFor) {
    server_ = "";
    ASSERT_TRUE(request(proxy()));
    const shell::SignInForm& form = main().sign_in_forms.back();
    EXPECT_EQ(form.message, "The proxy proxy.company.ru:3128 asks for a user name and password.");
    EXPECT_EQ(form.warning, "");
    EXPECT_TRUE(form.can_remember);
    main().sign_in_answered(std::nullopt);

    server_ = kServer;
    main().user_input();
    ASSERT_TRUE(request(server()));
    EXPECT_EQ(main().sign_in_forms.back().warning, "The password will be sent unencrypted.");
    EXPECT_EQ(main().sign_in_forms.back().error, "");
}

TEST_F(SignIn, ThreeRefusedPasswordsStopTheAskingUntilTheUsersNextInput) {
    ASSERT_TRUE(request(server()));
    for (int attempt = 1; attempt <= 3; ++attempt) {
        answer("alice", "wrong" + std::to_string(attempt));
        ASSERT_EQ(main().sign_ins.back(), (SavedLogin{"alice", "wrong" + std::to_string(attempt)}));
        const bool asked = request(server(kServer, true));
        if (attempt < 3) {
            ASSERT_TRUE(asked) << attempt;
            EXPECT_EQ(main().sign_in_forms.back().error, "Wrong user name or password.");
            EXPECT_EQ(main().sign_in_forms.back().username, "alice");
        } else {
            EXPECT_FALSE(asked);
        }
    }
    EXPECT_EQ(main().sign_in_forms.size(), 3u);
    // The page asks again, for the server or the proxy: nothing is shown.
    EXPECT_FALSE(request(server()));
    EXPECT_FALSE(request(proxy()));
    main().user_input();
    EXPECT_TRUE(request(server()));
    EXPECT_EQ(main().sign_in_forms.size(), 4u);

    // Cancels count the same: a page that asks again after each cannot
    // keep the dialog up.
    for (int cancel = 0; cancel < 2; ++cancel) {
        main().sign_in_answered(std::nullopt);
        ASSERT_TRUE(request(server()));
    }
    main().sign_in_answered(std::nullopt);
    EXPECT_FALSE(request(server()));

    // A password that worked (its document came) starts the count afresh.
    main().user_input();
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(request(server())) << round;
        answer("alice", "typo");
        ASSERT_TRUE(request(server(kServer, true))) << round;
        answer("alice", "s3");
        main().load_started();
        main().committed(std::string(kServer) + "/");
    }
}

TEST_F(SignIn, AKeptPasswordAnswersAtOnceAndWhenRefusedTheDialogComesWithItsName) {
    keyring_.kept[{kServer, "Почта"}] = {"alice", "old"};
    // Another realm of the same server is another answer.
    ASSERT_TRUE(request(server(kServer, false, "Архив")));
    EXPECT_EQ(main().sign_in_forms.size(), 1u);
    main().sign_in_answered(std::nullopt);
    main().user_input();

    ASSERT_TRUE(request(server()));
    EXPECT_EQ(main().sign_in_forms.size(), 1u);
    EXPECT_EQ(main().sign_ins.back(), (SavedLogin{"alice", "old"}));

    ASSERT_TRUE(request(server(kServer, true)));
    ASSERT_EQ(main().sign_in_forms.size(), 2u);
    EXPECT_EQ(main().sign_in_forms.back().username, "alice");
    EXPECT_EQ(main().sign_in_forms.back().error, "Wrong user name or password.");

    // The new one, remembered, replaces it once its page has come.
    answer("alice", "new", true);
    EXPECT_TRUE(keyring_.saves.empty());
    main().load_started();
    main().committed(std::string(kServer) + "/");
    ASSERT_EQ(keyring_.saves.size(), 1u);
    EXPECT_EQ(keyring_.saves[0], std::make_tuple(std::string(kServer), std::string("Почта"), SavedLogin{"alice", "new"}));

    // A keyring's answer that comes after the engine took its request back
    // answers nothing.
    keyring_.kept.erase({kServer, "Архив"});
    const auto answered = main().sign_ins.size();
    ASSERT_TRUE(main().sign_in_requested(server(kServer, false, "Архив")));
    main().sign_in_withdrawn();
    keyring_.answer_all();
    EXPECT_EQ(main().sign_ins.size(), answered);
    EXPECT_EQ(main().sign_in_forms.size(), 2u);
}

TEST_F(SignIn, ARememberedPasswordIsKeptOnlyWhenItWorkedAndNeverForANeverServer) {
    // The user said never for this server, in an earlier run.
    ASSERT_TRUE(shell::NeverSaveList(*app_->path().app_data_dir() / "never-save-logins.json").add(kServer));
    // Refused: nothing kept, whatever comes next.
    ASSERT_TRUE(request(proxy()));
    answer("bob", "wrong", true);
    ASSERT_TRUE(request(proxy(true)));
    answer("bob", "right", true);
    main().load_started();
    main().committed(std::string(kServer) + "/");
    ASSERT_EQ(keyring_.saves.size(), 1u);
    EXPECT_EQ(keyring_.saves[0], std::make_tuple(std::string("proxy:proxy.company.ru:3128"), std::string("squid"),
                                                 SavedLogin{"bob", "right"}));
    // The next document keeps nothing more.
    main().committed(std::string(kServer) + "/inbox");
    EXPECT_EQ(keyring_.saves.size(), 1u);

    // For the server said never for, the dialog offers no keeping, and an
    // answer that asks for it all the same keeps nothing.
    ASSERT_TRUE(request(server()));
    EXPECT_FALSE(main().sign_in_forms.back().can_remember);
    answer("alice", "s3", true);
    main().committed(std::string(kServer) + "/");
    EXPECT_EQ(keyring_.saves.size(), 1u);
}

}  // namespace
