// HTTP sign-in (RFC 7617 Basic, RFC 7616 Digest, NTLM and the like; the
// engine does the scheme): which of a window's requests for a user name and
// password get the app's dialog, which get the password the keyring keeps,
// and when the window stops asking, so that neither a page nor a server can
// hold the window with dialog after dialog.
#pragma once

#include <optional>
#include <string>

#include "shell/logins.h"

namespace shell {

// A request of the engine for a user name and password.
struct SignInChallenge {
    bool proxy = false;   // the network's proxy asks (407), not a server (401)
    std::string origin;   // the serialised origin of the server that asks; empty for a proxy
    std::string host;     // the server's or the proxy's
    unsigned port = 0;
    bool encrypted = false;  // the server is reached over https
    std::string realm;       // the server's own words, as it sent them
    bool retry = false;      // the answer given before was refused
};

// Where the keyring keeps the answer to `challenge` (with its realm): the
// server's origin, or "proxy:host:port" for a proxy.
std::string sign_in_place(const SignInChallenge& challenge);

// What the program words the dialog from.
struct SignInAsk {
    bool proxy = false;
    std::string host;
    unsigned port = 0;
    std::string realm;  // the server's words: plain text, of any length
    bool unencrypted = false;  // the password goes over plain http
    bool wrong = false;        // the last answer was refused
    bool can_remember = false;  // the keyring may keep the answer
};

// The dialog as the backend shows it: every text, and what it starts with.
struct SignInForm {
    std::string title;
    std::string message;
    std::string realm;    // a line of its own; empty: none
    std::string warning;  // empty: none
    std::string error;    // above the fields; empty: none
    std::string username_label;
    std::string password_label;
    std::string remember_label;  // the check box; shown only with `can_remember`
    std::string cancel;
    std::string sign_in;  // the default button (Enter)
    std::string username;  // filled in
    bool can_remember = false;
};

// The texts of a program that gives none of its own.
SignInForm plain_sign_in_form(const SignInAsk& ask);

// The user's answer to the dialog.
struct SignInAnswer {
    SavedLogin login;
    bool remember = false;
};

// One window's sign-ins. The window asks one thing at a time; three
// dialogs in a row that end in a refused password or in the user's cancel
// make it stop asking until the user's next input in its page, so that a
// server or a page asking again and again cannot keep the modal dialog (and
// with it the app's menu) in front of the user.
class SignInTries {
public:
    static constexpr int kMaxTries = 3;

    struct Step {
        enum class Kind {
            Cancel,  // no dialog, no password: the request is refused
            Kept,    // the keyring's password, if it keeps one; else the dialog
            Ask,     // the dialog
        };
        Kind kind = Kind::Cancel;
        bool wrong = false;    // the dialog says the last answer was refused
        std::string username;  // the dialog starts with it
    };

    // A request of the engine; `allowed`: whether the window may answer it
    // at all (the saved server's, or the proxy's).
    Step requested(const SignInChallenge& challenge, bool allowed);
    // The request went out with the keyring's login.
    void answered_from_keyring(const SavedLogin& login);
    // The user answered the dialog. With `remember` the login is kept once
    // it is known to have worked (see committed()).
    void answered(const SignInAnswer& answer);
    // The user cancelled the dialog.
    void cancelled();
    // The engine took its request back (the load went); nothing counts.
    void withdrawn();
    // A new top document came: an answer given since the last one, and not
    // refused, worked. Gives what the user asked to remember of it.
    struct Keep {
        std::string place;
        std::string realm;
        SavedLogin login;
    };
    std::optional<Keep> committed();
    // The user pressed a key or a button in the window's page.
    void user_input() { failures_ = 0; }

    // Whether a request is with the window (the dialog or the keyring).
    bool busy() const { return busy_.has_value(); }
    const std::optional<SignInChallenge>& current() const { return busy_; }

private:
    std::optional<SignInChallenge> busy_;
    int failures_ = 0;  // dialogs in a row that came to nothing
    struct Given {
        std::string place;
        std::string realm;
        SavedLogin login;
        bool by_user = false;
        bool remember = false;
    };
    std::optional<Given> given_;  // the last answer, not yet refused nor known to have worked
};

}  // namespace shell
