// The logins the user lets the app remember for the server: filled in from
// the desktop's keyring when the server's login form shows, offered to be
// kept when one worked, unless the user said never for that server.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/backend.h"
#include "shell/logins.h"
#include "shell/path_resolver.h"
#include "shell/router.h"
#include "shell/sign_in.h"

namespace shell {

class LoginKeeper {
public:
    // `origin`: the program's word on the serialised origin whose logins are
    // kept, asked afresh each time; empty for none.
    LoginKeeper(Router& router, Engine& engine, const PathResolver& paths, std::string product_name,
                std::function<std::string()> origin)
        : router_(router), engine_(engine), paths_(paths), product_name_(std::move(product_name)),
          origin_(std::move(origin)) {}

    // The origin whose logins are kept; empty for none.
    std::string origin();
    bool keeps_logins_of(std::string_view origin);
    // The committed document of `window` shows a login form of that origin
    // in view: the login the keyring keeps for it is handed to the window,
    // which fills it in once the user comes to the page.
    void form_shown(Window& window);
    // A login from `window` worked: unless the keyring already holds it, or
    // the user said never for this server, the user is offered to keep it,
    // in place of an offer the window still shows.
    void worked(Window& window, SavedLogin login);

    // HTTP sign-in (sign_in.h), kept apart from the logins of forms.
    // Whether an answer for `place` may be kept: a keyring to keep it in,
    // and a server the user did not say never for.
    bool can_keep_sign_in(const std::string& place);
    // Hands `window` the answer kept for `place` and `realm` as
    // sign_in_found(ticket, ...), now or once the keyring answers.
    void find_sign_in(Window& window, unsigned ticket, const std::string& place, const std::string& realm);
    // Keeps what worked, as the one answer for its place and realm; what
    // could not be kept is said in the window.
    void keep_sign_in(Window& window, const SignInTries::Keep& keep);

private:
    // The keyring, for the logins of `origin`; none when they are not kept,
    // or the keyring refused this run.
    LoginStore* keyring_for(std::string_view origin);
    // The servers never to remember a login for; none without a data directory.
    NeverSaveList* never_save();

    Router& router_;
    Engine& engine_;
    const PathResolver& paths_;
    std::string product_name_;
    std::function<std::string()> origin_;
    std::optional<NeverSaveList> never_save_;
    // The keyring did not answer, or stayed locked when asked to open: it is
    // not asked again (nor its unlock prompt shown again) until the next start.
    bool keyring_refused_ = false;
};

}  // namespace shell
