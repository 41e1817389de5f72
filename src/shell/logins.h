// Logins the user lets the app remember for the server: what the login
// script in a server page's own isolated world reports, how a window tells a
// login that worked from one that failed, and the keyring that keeps them.
// Nothing here trusts the page: a report is only acted on after the window
// has checked the token of the document it came from and the committed
// document's origin itself.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/page_script.h"
#include "shell/result.h"

namespace shell {

class Window;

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
    // The user pressed a key or a button, or tapped, in the window's page.
    void user_input() { ++inputs_; }
    // A report of the committed document's script. Gives the login that
    // worked, once. A form counts as sent only once per input of the user:
    // a page that sends its form by script again and again, with or without
    // the user, makes no more logins than the user made.
    std::optional<SavedLogin> reported(LoginReport report);

private:
    std::optional<SavedLogin> sent_;
    bool next_document_ = false;  // a document committed since the form was sent
    unsigned inputs_ = 0;
    unsigned sent_at_input_ = 0;  // inputs_ when the last form counted as sent
};

// When the saved login goes into the login form of one window's committed
// document: once the user has had a hand in the page after the form came
// into view, never by itself, so that the page's script cannot read a
// password the user never saw go in. The script fills only a form the user
// can see, and only once a document; it answers whether that is done.
class LoginFill {
public:
    // What the window hands to the login script.
    struct Fill {
        SavedLogin login;
        std::string origin;  // the origin the keyring kept it for
    };

    // A new top document: nothing of the last one's form carries over.
    void committed();
    // The document shows a login form in view. True the first time: the
    // keyring is asked then.
    bool form_shown();
    // The keyring's login for the document. Gives it to fill in now when the
    // user has already come to the page.
    std::optional<Fill> found(SavedLogin login, std::string origin);
    // The user clicked, tapped or pressed a key in the page. A key that types
    // text fills nothing: the fill would land in the middle of the user's
    // own typing. Gives the login to fill in now, if any.
    std::optional<Fill> user_input(bool types_text);
    // The script's answer to the last fill given: `done` when it filled the
    // form (or found the user already typing a login of their own); when it
    // found no form the user can see, the next input tries again.
    void answered(bool done);

private:
    std::optional<Fill> take();

    bool form_ = false;       // a login form was in view
    bool user_came_ = false;  // an input of the user since then, not yet used by a fill
    bool asking_ = false;     // a fill is with the script
    bool done_ = false;
    std::optional<Fill> fill_;
};

// The isolated world the login script runs in, and the name of the message
// handler it posts its reports to there (the script names it too).
inline constexpr std::string_view kLoginWorld = "shell-logins";
inline constexpr std::string_view kLoginHandler = "logins";

// The login script of one window's web view: which documents get it, and
// which of its reports count. It goes into the top documents of the origin
// whose logins are kept, as that origin is when a load begins or a document
// is about to come (the user may change servers). Each document the window
// commits gets a token of its own from the window, which no script of the
// page can read; a report counts only with the token of a window's current
// document. Related web views (a window and those its pages opened) may
// share the message handler of the first: the token, not the handler, tells
// whose document spoke.
class LoginScripts {
public:
    explicit LoginScripts(Window& window) : window_(window) {}
    // The window's last document speaks no more.
    ~LoginScripts();
    LoginScripts(const LoginScripts&) = delete;
    LoginScripts& operator=(const LoginScripts&) = delete;

    // What the web view is to change, the script it holds going first.
    struct Change {
        bool remove = false;
        std::optional<PageScript> add;
    };
    // The script for `origin`, the origin whose logins are kept now (empty
    // for none), in place of the one for the origin before.
    Change keep(const std::string& origin);
    // A new top document was committed: gives its token, 128 random bits
    // (empty in the unlikely case that the system gives no randomness: the
    // document then gets none, and nothing it says counts). The last
    // document's token counts no more.
    const std::string& committed();
    // The token of the window's current document; empty before the first.
    const std::string& token() const { return token_; }
    // The window whose current document holds `token`; none for any other.
    static Window* window_of(std::string_view token);

private:
    Window& window_;
    std::string origin_;     // the origin the script was put in for
    bool installed_ = false;  // a script for it is in the web view
    std::string token_;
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
