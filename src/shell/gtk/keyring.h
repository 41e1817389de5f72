// The desktop's keyring through libsecret (the Secret Service on the session
// bus): every call asynchronous, so a keyring that is slow, locked or absent
// never holds a window.
#pragma once

#include <libsecret/secret.h>

#include <memory>
#include <string>

#include "shell/backend.h"
#include "shell/linux/glib_ptr.h"

namespace shell::gtk {

class Keyring final : public LoginStore {
public:
    // Logins go under the schema `schema_name`, with the origin and the
    // user name as their attributes; HTTP sign-in answers under
    // `sign_in_schema_name`, with the origin (or the proxy), the realm and
    // the user name.
    Keyring(const std::string& schema_name, const std::string& sign_in_schema_name);
    ~Keyring() override;

    void find(const std::string& origin, std::function<void(std::optional<std::vector<SavedLogin>>)> done) override;
    void save(const std::string& origin, const SavedLogin& login, const std::string& label,
              std::function<void(bool)> done) override;
    void find_sign_in(const std::string& place, const std::string& realm,
                      std::function<void(std::optional<SavedLogin>)> done) override;
    void save_sign_in(const std::string& place, const std::string& realm, const SavedLogin& login,
                      const std::string& label, std::function<void(bool)> done) override;

private:
    struct SchemaUnref {
        void operator()(SecretSchema* schema) const { secret_schema_unref(schema); }
    };
    std::unique_ptr<SecretSchema, SchemaUnref> schema_;
    std::unique_ptr<SecretSchema, SchemaUnref> sign_in_schema_;
    // Cancelled as the keyring goes: no answer reaches an app that has ended.
    GObjectPtr<GCancellable> cancellable_;
};

}  // namespace shell::gtk
