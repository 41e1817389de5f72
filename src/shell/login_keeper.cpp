/*
 * Passes logins between windows and the keyring, along two paths that share the refusal flag and
 * the never-save list. For forms, the window's committed origin must match the program's; a lookup
 * then fills the page or, after a login worked, leads to an offer whose callbacks carry out the
 * user's choice. HTTP sign-in goes by place and realm instead and skips that origin test. Lookup
 * callbacks carry a window's id and look the window up again, since it may have closed meanwhile.
 */
#include "shell/login_keeper.h"

#include "url/url.h"

namespace shell {

// Opaque origins all serialise as "null", so unrelated documents would share one set of logins; it
// counts as no origin.
std::string LoginKeeper::origin() {
    if (!origin_) return {};
    std::string origin = origin_();
    return origin == "null" ? std::string() : origin;
}

// origin() is empty when nothing is kept, so without the empty test a window with no origin would
// match it.
bool LoginKeeper::keeps_logins_of(std::string_view origin) {
    return !origin.empty() && origin != "null" && origin == this->origin();
}

// Made at first use and then kept, so the pointer stays good as long as the keeper. A missing data
// directory is not remembered: the next call asks again.
NeverSaveList* LoginKeeper::never_save() {
    if (!never_save_) {
        auto data = paths_.app_data_dir();
        if (!data) return nullptr;
        never_save_.emplace(*data / "never-save-logins.json");
    }
    return &*never_save_;
}

LoginStore* LoginKeeper::keyring_for(std::string_view origin) {
    if (keyring_refused_ || !keeps_logins_of(origin)) return nullptr;
    return engine_.login_store();
}

void LoginKeeper::form_shown(Window& window) {
    const std::string origin = window.committed_origin();
    LoginStore* store = keyring_for(origin);
    if (store == nullptr) return;
    const unsigned serial = window.document_serial();
    store->find(origin, [this, asking = window.id(), serial, origin](std::optional<std::vector<SavedLogin>> saved) {
        if (!saved) keyring_refused_ = true;
        // The keyring may answer after the user has gone on: only the
        // document that asked gets the login.
        Window* asked = router_.open_window(asking);
        if (!saved || saved->empty() || asked == nullptr || asked->document_serial() != serial) return;
        asked->fill_login(saved->front(), origin);
    });
}

void LoginKeeper::worked(Window& window, SavedLogin login) {
    const std::string origin = window.committed_origin();
    LoginStore* store = keyring_for(origin);
    if (store == nullptr) return;
    // Without a list, a "never" could be neither looked up nor stored, so no offer is made.
    if (NeverSaveList* never = never_save(); never == nullptr || never->contains(origin)) return;
    const WindowId asking = window.id();
    store->find(origin, [this, asking, origin, login = std::move(login)](std::optional<std::vector<SavedLogin>> saved) {
        // No keyring, or one left locked: nothing is offered that could not be kept.
        if (!saved) keyring_refused_ = true;
        Window* asked = router_.open_window(asking);
        // Compares the origin, not the document serial as form_shown does: the offer still holds
        // if the user has moved on to another page of the same server.
        if (!saved || asked == nullptr || asked->committed_origin() != origin) return;
        // With ann/old saved, ann/new gives Update, bob/x gives Save, and ann/old again gives None
        // and ends here.
        const LoginOffer offer = offer_for(login, *saved);
        if (offer == LoginOffer::None) return;
        auto parsed = url::parse(origin);
        const std::string host = parsed ? std::string(parsed->hostname()) : origin;
        const std::string label = product_name_ + " — " + login.username + "@" + host;
        LoginOffered offered{host, login.username, offer == LoginOffer::Update, nullptr, nullptr};
        // The offer is gone once answered: what could not be kept is said in
        // the window that asked (or the first, should it have closed), never
        // left for the user to find out at the next login.
        offered.save = [this, asking, origin, login, label] {
            // Fetched again because the user may answer long after the lookup; the origin is the
            // captured one, wherever the window is by then.
            LoginStore* keyring = engine_.login_store();
            if (keyring == nullptr) return router_.tell(router_.open_window(asking), LoginNotKept{LoginNotKept::What::Password, {}});
            keyring->save(origin, login, label, [this, asking](bool stored) {
                if (!stored) router_.tell(router_.open_window(asking), LoginNotKept{LoginNotKept::What::Password, {}});
            });
        };
        offered.never = [this, asking, origin] {
            NeverSaveList* never = never_save();
            if (never == nullptr) return;
            if (auto added = never->add(origin); !added)
                router_.tell(router_.open_window(asking), LoginNotKept{LoginNotKept::What::Never, added.error()});
        };
        // The callbacks must be set before this, as the notice is built from the offer.
        if (auto notice = router_.word(offered)) asked->offer_login(std::move(*notice));
    });
}

bool LoginKeeper::can_keep_sign_in(const std::string& place) {
    if (keyring_refused_ || engine_.login_store() == nullptr) return false;
    NeverSaveList* never = never_save();
    return never != nullptr && !never->contains(place);
}

void LoginKeeper::find_sign_in(Window& window, unsigned ticket, const std::string& place, const std::string& realm) {
    LoginStore* store = keyring_refused_ ? nullptr : engine_.login_store();
    // Here the window is answered before this function returns; an empty answer still carries the
    // ticket.
    if (store == nullptr) return window.sign_in_found(ticket, std::nullopt);
    store->find_sign_in(place, realm, [this, asking = window.id(), ticket](std::optional<SavedLogin> kept) {
        if (Window* asked = router_.open_window(asking)) asked->sign_in_found(ticket, std::move(kept));
    });
}

void LoginKeeper::keep_sign_in(Window& window, const SignInTries::Keep& keep) {
    LoginStore* store = engine_.login_store();
    if (store == nullptr || !can_keep_sign_in(keep.place)) return;
    // Stays the whole place when it does not parse or has no host.
    std::string where = keep.place;  // a proxy's place names it as the user knows it
    if (auto parsed = url::parse(keep.place); parsed && !parsed->hostname().empty())
        where = std::string(parsed->hostname());
    const std::string label = product_name_ + " — " + keep.login.username + "@" + where;
    store->save_sign_in(keep.place, keep.realm, keep.login, label, [this, asking = window.id()](bool stored) {
        if (!stored) router_.tell(router_.open_window(asking), LoginNotKept{LoginNotKept::What::Password, {}});
    });
}

}  // namespace shell
