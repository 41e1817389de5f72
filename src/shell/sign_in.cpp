#include "shell/sign_in.h"

#include <utility>

namespace shell {

std::string sign_in_place(const SignInChallenge& challenge) {
    if (challenge.proxy) return "proxy:" + challenge.host + ":" + std::to_string(challenge.port);
    return challenge.origin;
}

SignInForm plain_sign_in_form(const SignInAsk& ask) {
    SignInForm form;
    const std::string where = ask.proxy ? ask.host + ":" + std::to_string(ask.port) : ask.host;
    form.title = ask.proxy ? "Proxy sign-in" : "Sign in";
    form.message = (ask.proxy ? "The proxy " : "The server ") + where + " asks for a user name and password.";
    if (!ask.realm.empty()) form.realm = "It says: " + ask.realm;
    if (ask.unencrypted) form.warning = "The password will be sent unencrypted.";
    if (ask.wrong) form.error = "Wrong user name or password.";
    form.username_label = "User name";
    form.password_label = "Password";
    form.remember_label = "Remember password";
    form.cancel = "Cancel";
    form.sign_in = "Sign in";
    form.can_remember = ask.can_remember;
    return form;
}

SignInTries::Step SignInTries::requested(const SignInChallenge& challenge, bool allowed) {
    using Kind = Step::Kind;
    // One at a time: the dialog is modal, and what comes meanwhile (the
    // page's other loads) is refused rather than stacked behind it.
    if (busy_ || !allowed) return {};
    const std::string place = sign_in_place(challenge);
    Step step;
    if (challenge.retry) {
        step.kind = Kind::Ask;
        step.wrong = true;
        // Our own answer was refused: the user corrects it, name kept. A
        // password the keyring kept counts as no try of the user's.
        if (given_ && given_->place == place && given_->realm == challenge.realm) {
            step.username = given_->login.username;
            if (given_->by_user) ++failures_;
        }
        given_.reset();
    } else {
        step.kind = Kind::Kept;
    }
    if (failures_ >= kMaxTries) return {};
    busy_ = challenge;
    return step;
}

void SignInTries::answered_from_keyring(const SavedLogin& login) {
    if (!busy_) return;
    given_ = Given{sign_in_place(*busy_), busy_->realm, login, false, false};
    busy_.reset();
}

void SignInTries::answered(const SignInAnswer& answer) {
    if (!busy_) return;
    given_ = Given{sign_in_place(*busy_), busy_->realm, answer.login, true, answer.remember};
    busy_.reset();
}

void SignInTries::cancelled() {
    if (!busy_) return;
    busy_.reset();
    given_.reset();
    ++failures_;
}

void SignInTries::withdrawn() { busy_.reset(); }

std::optional<SignInTries::Keep> SignInTries::committed() {
    // A refused answer comes back as a retry before any document of the
    // load: one that reached a document worked.
    if (!given_) return std::nullopt;
    Given given = std::move(*std::exchange(given_, std::nullopt));
    failures_ = 0;
    if (!given.remember) return std::nullopt;
    return Keep{std::move(given.place), std::move(given.realm), std::move(given.login)};
}

}  // namespace shell
