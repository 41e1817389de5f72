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
    // Items go under the schema `schema_name`, with the origin and the user
    // name as their attributes.
    explicit Keyring(const std::string& schema_name);
    ~Keyring() override;

    void find(const std::string& origin, std::function<void(std::optional<std::vector<SavedLogin>>)> done) override;
    void save(const std::string& origin, const SavedLogin& login, const std::string& label,
              std::function<void(bool)> done) override;

private:
    struct SchemaUnref {
        void operator()(SecretSchema* schema) const { secret_schema_unref(schema); }
    };
    std::unique_ptr<SecretSchema, SchemaUnref> schema_;
    // Cancelled as the keyring goes: no answer reaches an app that has ended.
    GObjectPtr<GCancellable> cancellable_;
};

}  // namespace shell::gtk
