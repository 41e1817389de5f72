// Logins the user lets the app remember for the server: what the login
// script in a server page's own isolated world reports, how a window tells a
// login that worked from one that failed, and the keyring that keeps them.
// Nothing here trusts the page: a report is only acted on after the window
// has checked the committed document's origin itself.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace shell {

// One message of the login script.
struct LoginReport {
    enum class Kind {
        Form,       // a login form is in view (one password field): it may be filled in
        Submitted,  // the user sent a form with its password filled in
        Page,       // how many password fields the document shows once loaded
    };
    Kind kind = Kind::Page;
    std::string username;      // Submitted
    std::string password;      // Submitted
    int password_fields = 0;   // in the form (Form, Submitted) or the whole document (Page)
};

// The report in `json`; nothing for anything else (a script message is
// short, and a longer one is not ours).
std::optional<LoginReport> parse_login_report(std::string_view json);

// The engine's address pattern ("scheme://host/*") for the documents of
// `origin`; empty when it is no scheme-host-port origin. Such patterns name no
// port: what runs by it checks the origin itself.
std::string login_page_pattern(std::string_view origin);

struct SavedLogin {
    std::string username;
    std::string password;

    bool operator==(const SavedLogin&) const = default;
};

// The desktop's keyring. Answers come later, from the event loop; a store
// that is gone answers nothing.
class LoginStore {
public:
    virtual ~LoginStore() = default;
    // The logins kept for `origin`, the most recently changed first; nothing
    // when no keyring answers or it stays locked.
    virtual void find(const std::string& origin, std::function<void(std::optional<std::vector<SavedLogin>>)> done) = 0;
    // Keeps `login` for `origin`, in place of what was kept for its user
    // name; `label` names it in the keyring's own window.
    virtual void save(const std::string& origin, const SavedLogin& login, const std::string& label,
                      std::function<void(bool)> done) = 0;
};

// What a login that worked leads to, given what the keyring holds.
enum class LoginOffer { None, Save, Update };
LoginOffer offer_for(const SavedLogin& used, const std::vector<SavedLogin>& saved);

// Follows one window's logins: a form sent with its password, then the next
// document of the server's origin. A document that no longer shows a password
// field means the login worked; one that does means it failed.
class LoginWatch {
public:
    // A new top document committed; `on_origin`: on the origin whose logins are kept.
    void committed(bool on_origin);
    // A report of the committed document's script. Gives the login that
    // worked, once.
    std::optional<SavedLogin> reported(LoginReport report);

private:
    std::optional<SavedLogin> sent_;
    bool next_document_ = false;  // a document committed since the form was sent
};

// The servers the user said never to remember a login for, kept as a list
// of origins in a file of the app's.
class NeverSaveList {
public:
    explicit NeverSaveList(std::filesystem::path file) : file_(std::move(file)) {}
    bool contains(std::string_view origin);
    Result<void> add(std::string_view origin);

private:
    void read();

    std::filesystem::path file_;
    std::optional<std::set<std::string, std::less<>>> origins_;  // read once, when first asked
};

}  // namespace shell
