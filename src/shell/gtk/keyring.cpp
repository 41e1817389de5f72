/*
 * Stores and looks up logins as keyring items matched by their attributes, with a separate schema
 * for sign-in answers. Each operation starts a libsecret call and hands it a heap-allocated record
 * holding the caller's `done` and a reference to the shared cancellable. The callback takes that
 * record back, finishes the call and passes the result on unless the cancellable was cancelled
 * meanwhile. Saving a sign-in answer takes two such calls in a row, a clear and then a store.
 */
#include "shell/gtk/keyring.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace shell::gtk {

namespace {

// These names are stored with the items and matched on lookup, so renaming one would leave items
// already kept unfound. Sign-in items hold their place under "origin".
constexpr char kOrigin[] = "origin";
constexpr char kUsername[] = "username";
constexpr char kRealm[] = "realm";

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;

// One call on its way: what to do with its answer, and whether the keyring
// still wants it.
template <class Done>
struct Call {
    // A reference of its own: the answer can arrive after the Keyring is gone, and the callback
    // still has to ask whether it was cancelled.
    GObjectPtr<GCancellable> cancellable;
    Done done;
};

// Handed over as a raw pointer because a C callback takes only a gpointer; the callback wraps it
// in a unique_ptr, which frees it on every way out.
template <class Done>
Call<Done>* start(GCancellable* cancellable, Done done) {
    return new Call<Done>{GObjectPtr<GCancellable>(G_CANCELLABLE(g_object_ref(cancellable))), std::move(done)};
}

}  // namespace

// With no flags set, libsecret matches the schema name along with the attributes, so two different
// names keep the two kinds of item out of each other's searches. nullptr ends each variadic list.
Keyring::Keyring(const std::string& schema_name, const std::string& sign_in_schema_name)
    : schema_(secret_schema_new(schema_name.c_str(), SECRET_SCHEMA_NONE, kOrigin, SECRET_SCHEMA_ATTRIBUTE_STRING,
                                kUsername, SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr)),
      sign_in_schema_(secret_schema_new(sign_in_schema_name.c_str(), SECRET_SCHEMA_NONE, kOrigin,
                                        SECRET_SCHEMA_ATTRIBUTE_STRING, kRealm, SECRET_SCHEMA_ATTRIBUTE_STRING,
                                        kUsername, SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr)),
      cancellable_(adopt(g_cancellable_new())) {}

// The destructor body runs before the members are destroyed, so the flag is set while the schemas
// still exist, and callbacks still to come see it and skip `done`.
Keyring::~Keyring() { g_cancellable_cancel(cancellable_.get()); }

void Keyring::find(const std::string& origin, std::function<void(std::optional<std::vector<SavedLogin>>)> done) {
    using Done = std::function<void(std::optional<std::vector<SavedLogin>>)>;
    AttributesPtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>(kOrigin), const_cast<char*>(origin.c_str()));
    // A locked keyring is asked to open: the desktop shows its own prompt,
    // and a user who dismisses it gets no login filled in.
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    secret_service_search(
        nullptr, schema_.get(), attributes.get(), flags, cancellable_.get(),
        +[](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Call<Done>> call(static_cast<Call<Done>*>(data));
            GError* raw_error = nullptr;
            GList* items = secret_service_search_finish(nullptr, result, &raw_error);
            GErrorPtr error(raw_error);
            // The cancellable is asked, not the error, since a search may have succeeded just
            // before the Keyring went. The items are owned here and have to be freed on this path
            // too.
            if (g_cancellable_is_cancelled(call->cancellable.get())) {
                g_list_free_full(items, g_object_unref);
                return;
            }
            // Stays nullopt when the search failed or a password could not be read; an empty
            // vector means the search worked and nothing is kept.
            std::optional<std::vector<SavedLogin>> found;
            if (!error) {
                std::vector<std::pair<std::uint64_t, SavedLogin>> logins;
                bool complete = true;
                for (GList* it = items; it != nullptr; it = it->next) {
                    auto* item = SECRET_ITEM(it->data);
                    std::unique_ptr<SecretValue, decltype(&secret_value_unref)> secret(secret_item_get_secret(item),
                                                                                      secret_value_unref);
                    AttributesPtr attributes(secret_item_get_attributes(item));
                    // Points into the attribute table, which therefore has to live until the name
                    // is copied into SavedLogin below.
                    const auto* username =
                        static_cast<const char*>(g_hash_table_lookup(attributes.get(), kUsername));
                    const char* password = secret ? secret_value_get_text(secret.get()) : nullptr;
                    // Still locked: what the keyring holds is not known.
                    if (password == nullptr) {
                        // One unreadable item discards the whole list: with three matches and the
                        // second locked, the caller gets nullopt rather than the first login
                        // alone.
                        complete = false;
                        break;
                    }
                    logins.push_back({secret_item_get_modified(item),
                                      SavedLogin{username != nullptr ? username : "", password}});
                }
                if (complete) {
                    // Newest first by modification time, with ties left in the order the search
                    // gave: times 100, 300, 300 become 300, 300, 100.
                    std::stable_sort(logins.begin(), logins.end(),
                                     [](const auto& a, const auto& b) { return a.first > b.first; });
                    found.emplace();
                    for (auto& [modified, login] : logins) found->push_back(std::move(login));
                }
            }
            g_list_free_full(items, g_object_unref);
            if (call->done) call->done(std::move(found));
        },
        start(cancellable_.get(), Done(std::move(done))));
}

void Keyring::save(const std::string& origin, const SavedLogin& login, const std::string& label,
                   std::function<void(bool)> done) {
    using Done = std::function<void(bool)>;
    AttributesPtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>(kOrigin), const_cast<char*>(origin.c_str()));
    // The user name is part of the match, so saving alice and then bob for one origin leaves two
    // items, and find returns both.
    g_hash_table_insert(attributes.get(), const_cast<char*>(kUsername), const_cast<char*>(login.username.c_str()));
    // The "text/plain" type is what lets secret_value_get_text read the password back in find; for
    // other binary types it may return null.
    std::unique_ptr<SecretValue, decltype(&secret_value_unref)> value(
        secret_value_new(login.password.c_str(), static_cast<gssize>(login.password.size()), "text/plain"),
        secret_value_unref);
    // The same origin and user name replace the item kept before.
    secret_service_store(
        nullptr, schema_.get(), attributes.get(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(),
        cancellable_.get(),
        +[](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Call<Done>> call(static_cast<Call<Done>*>(data));
            GError* raw_error = nullptr;
            const bool stored = secret_service_store_finish(nullptr, result, &raw_error);
            GErrorPtr error(raw_error);
            if (g_cancellable_is_cancelled(call->cancellable.get())) return;
            if (call->done) call->done(stored);
        },
        start(cancellable_.get(), Done(std::move(done))));
}

void Keyring::find_sign_in(const std::string& place, const std::string& realm,
                           std::function<void(std::optional<SavedLogin>)> done) {
    using Done = std::function<void(std::optional<SavedLogin>)>;
    AttributesPtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>(kOrigin), const_cast<char*>(place.c_str()));
    g_hash_table_insert(attributes.get(), const_cast<char*>(kRealm), const_cast<char*>(realm.c_str()));
    // One item a place and realm; should there be more (kept by hand), the
    // newest counts.
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    secret_service_search(
        nullptr, sign_in_schema_.get(), attributes.get(), flags, cancellable_.get(),
        +[](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Call<Done>> call(static_cast<Call<Done>*>(data));
            GError* raw_error = nullptr;
            GList* items = secret_service_search_finish(nullptr, result, &raw_error);
            GErrorPtr error(raw_error);
            // Here nullopt covers a failed search, no match and matches that are all locked alike;
            // find tells the first from the second.
            std::optional<SavedLogin> found;
            std::uint64_t newest = 0;
            for (GList* it = error ? nullptr : items; it != nullptr; it = it->next) {
                auto* item = SECRET_ITEM(it->data);
                std::unique_ptr<SecretValue, decltype(&secret_value_unref)> secret(secret_item_get_secret(item),
                                                                                  secret_value_unref);
                AttributesPtr attributes(secret_item_get_attributes(item));
                const auto* username = static_cast<const char*>(g_hash_table_lookup(attributes.get(), kUsername));
                const char* password = secret ? secret_value_get_text(secret.get()) : nullptr;
                // Unlike in find, an unreadable item is passed over and a readable one beside it
                // still counts.
                if (password == nullptr) continue;  // still locked
                const std::uint64_t modified = secret_item_get_modified(item);
                // Testing `found` lets the first readable item in whatever its time. Times 100,
                // 300, 200 leave 300; of two equal times, the later in the list wins.
                if (found && modified < newest) continue;
                newest = modified;
                found = SavedLogin{username != nullptr ? username : "", password};
            }
            g_list_free_full(items, g_object_unref);
            if (g_cancellable_is_cancelled(call->cancellable.get())) return;
            if (call->done) call->done(std::move(found));
        },
        start(cancellable_.get(), Done(std::move(done))));
}

namespace {

// A sign-in answer on its way into the keyring: first what was kept for
// its place and realm goes, then it is stored.
struct SignInSave {
    // Borrowed from the Keyring, whose destructor cancels before releasing it; use it only after
    // the cancellable has been found not cancelled.
    SecretSchema* schema;
    // Copies, because the caller's arguments may be gone by the time the clear has answered and
    // the store needs them.
    std::string place, realm, label;
    SavedLogin login;
};

}  // namespace

void Keyring::save_sign_in(const std::string& place, const std::string& realm, const SavedLogin& login,
                           const std::string& label, std::function<void(bool)> done) {
    using Done = std::function<void(bool)>;
    struct Saving {
        Call<Done> call;
        SignInSave what;
    };
    auto* saving = new Saving{{retain(cancellable_.get()), std::move(done)},
                              {sign_in_schema_.get(), place, realm, label, login}};
    // Clearing comes first because a store replaces only an item whose attributes all match: with
    // alice kept for a realm, storing bob would add a second item and leave hers.
    AttributesPtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>(kOrigin), const_cast<char*>(place.c_str()));
    g_hash_table_insert(attributes.get(), const_cast<char*>(kRealm), const_cast<char*>(realm.c_str()));
    // One item a place and realm, whichever user name it was kept for.
    secret_service_clear(
        nullptr, sign_in_schema_.get(), attributes.get(), cancellable_.get(),
        +[](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Saving> saving(static_cast<Saving*>(data));
            GError* raw_error = nullptr;
            // Only the error is taken, so that it gets freed; the store follows whether or not the
            // clear worked. Should older items stay behind, find_sign_in picks the newest.
            secret_service_clear_finish(nullptr, result, &raw_error);  // nothing to clear is no failure
            GErrorPtr error(raw_error);
            if (g_cancellable_is_cancelled(saving->call.cancellable.get())) return;
            const SignInSave& what = saving->what;
            AttributesPtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
            g_hash_table_insert(attributes.get(), const_cast<char*>(kOrigin), const_cast<char*>(what.place.c_str()));
            g_hash_table_insert(attributes.get(), const_cast<char*>(kRealm), const_cast<char*>(what.realm.c_str()));
            g_hash_table_insert(attributes.get(), const_cast<char*>(kUsername),
                                const_cast<char*>(what.login.username.c_str()));
            std::unique_ptr<SecretValue, decltype(&secret_value_unref)> value(
                secret_value_new(what.login.password.c_str(), static_cast<gssize>(what.login.password.size()),
                                 "text/plain"),
                secret_value_unref);
            // Read out before the call: its last argument moves saving->call away, and C++ does
            // not fix the order in which arguments are evaluated. The new Call holds the reference
            // from then on.
            GCancellable* cancellable = saving->call.cancellable.get();
            secret_service_store(
                nullptr, what.schema, attributes.get(), SECRET_COLLECTION_DEFAULT, what.label.c_str(), value.get(),
                cancellable,
                +[](GObject*, GAsyncResult* result, gpointer data) {
                    std::unique_ptr<Call<Done>> call(static_cast<Call<Done>*>(data));
                    GError* raw_error = nullptr;
                    const bool stored = secret_service_store_finish(nullptr, result, &raw_error);
                    GErrorPtr error(raw_error);
                    if (g_cancellable_is_cancelled(call->cancellable.get())) return;
                    if (call->done) call->done(stored);
                },
                new Call<Done>{std::move(saving->call)});
        },
        saving);
}

}  // namespace shell::gtk
