/*
 * Collects client certificates from PKCS#11 tokens and PKCS#12 files as GIO certificates, each
 * with a description. each_token walks modules, slots and tokens and calls a visitor;
 * token_certificates and token_pin_locked are both built on it. On a token, certificates_on finds
 * the certificate objects through a session, forms URIs for the certificate and its key, and has
 * GIO load the pair from those. The modules are loaded for one walk and released at its end, so a
 * visitor must not keep module pointers or slot ids.
 */
#include "shell/linux/client_certificates.h"

#include <p11-kit/p11-kit.h>
#include <p11-kit/uri.h>

#include <memory>
#include <optional>
#include <string_view>

namespace shell {

namespace {

// The modules p11-kit's list names, initialised for the time of one look.
class Modules {
public:
    Modules() : modules_(p11_kit_modules_load_and_initialize(0)) {}
    ~Modules() {
        if (modules_ != nullptr) p11_kit_modules_finalize_and_release(modules_);
    }
    // A copy would finalize and release the same module list twice.
    Modules(const Modules&) = delete;
    Modules& operator=(const Modules&) = delete;
    CK_FUNCTION_LIST** get() const { return modules_; }

private:
    CK_FUNCTION_LIST** modules_;
};

// A read-only session, closed on leaving scope. No login is made, so the token shows what it shows
// without a PIN. Handle 0 stands for a session that did not open.
class Session {
public:
    Session(CK_FUNCTION_LIST* module, CK_SLOT_ID slot) : module_(module) {
        if (module_->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &handle_) != CKR_OK) handle_ = 0;
    }
    ~Session() {
        if (handle_ != 0) module_->C_CloseSession(handle_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    CK_SESSION_HANDLE get() const { return handle_; }

private:
    CK_FUNCTION_LIST* module_;
    CK_SESSION_HANDLE handle_ = 0;
};

struct UriFree {
    void operator()(P11KitUri* uri) const { p11_kit_uri_free(uri); }
};
struct CFree {
    // For strings that p11-kit allocates with malloc: they go back through free, not g_free.
    void operator()(char* text) const { free(text); }
};

// A token's label: PKCS#11 pads it with spaces.
std::string label_of(const CK_TOKEN_INFO& info) {
    // The field has a fixed width and no terminating NUL, so its length comes from sizeof: "Card"
    // and 28 spaces give "Card".
    std::string_view label(reinterpret_cast<const char*>(info.label), sizeof info.label);
    while (!label.empty() && (label.back() == ' ' || label.back() == '\0')) label.remove_suffix(1);
    return std::string(label);
}

// Asks twice: with a null buffer for the length, then with a buffer of that size for the bytes. An
// attribute that is missing or withheld gives nullopt, while one of zero length gives an empty
// string.
std::optional<std::string> attribute(CK_FUNCTION_LIST* module, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                     CK_ATTRIBUTE_TYPE type) {
    CK_ATTRIBUTE query{type, nullptr, 0};
    if (module->C_GetAttributeValue(session, object, &query, 1) != CKR_OK ||
        query.ulValueLen == CK_UNAVAILABLE_INFORMATION)
        return std::nullopt;
    std::string value(query.ulValueLen, '\0');
    query.pValue = value.data();
    if (module->C_GetAttributeValue(session, object, &query, 1) != CKR_OK) return std::nullopt;
    return value;
}

// The URI of the object of `klass` with `id` on the token `token`.
std::string object_uri(const CK_TOKEN_INFO& token, CK_OBJECT_CLASS klass, std::string& id) {
    // The token's details go in along with the class and id, so the URI names the object on this
    // token and not one with the same id on another.
    std::unique_ptr<P11KitUri, UriFree> uri(p11_kit_uri_new());
    *p11_kit_uri_get_token_info(uri.get()) = token;
    CK_ATTRIBUTE class_attribute{CKA_CLASS, &klass, sizeof klass};
    p11_kit_uri_set_attribute(uri.get(), &class_attribute);
    CK_ATTRIBUTE id_attribute{CKA_ID, id.data(), id.size()};
    p11_kit_uri_set_attribute(uri.get(), &id_attribute);
    char* text = nullptr;
    // A URI that cannot be formed comes back empty, and certificates_on skips that certificate.
    if (p11_kit_uri_format(uri.get(), P11_KIT_URI_FOR_OBJECT_ON_TOKEN, &text) != P11_KIT_URI_OK) return {};
    std::unique_ptr<char, CFree> owned(text);
    return text;
}

void certificates_on(CK_FUNCTION_LIST* module, CK_SLOT_ID slot, const CK_TOKEN_INFO& token,
                     std::vector<HeldCertificate>& out) {
    Session session(module, slot);
    if (session.get() == 0) return;
    CK_OBJECT_CLASS klass = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE type = CKC_X_509;
    CK_ATTRIBUTE query[] = {{CKA_CLASS, &klass, sizeof klass}, {CKA_CERTIFICATE_TYPE, &type, sizeof type}};
    // Both attributes of the query must match.
    if (module->C_FindObjectsInit(session.get(), query, 2) != CKR_OK) return;
    std::vector<CK_OBJECT_HANDLE> objects;
    CK_OBJECT_HANDLE batch[16];
    CK_ULONG found = 0;
    // Handles come in batches until a call finds none: 20 certificates arrive as 16, 4 and 0. They
    // are collected first, so that the search is closed before attributes are read.
    while (module->C_FindObjects(session.get(), batch, 16, &found) == CKR_OK && found > 0)
        objects.insert(objects.end(), batch, batch + found);
    module->C_FindObjectsFinal(session.get());
    for (CK_OBJECT_HANDLE object : objects) {
        // An authority's certificate is no one's to present.
        const std::optional<std::string> category = attribute(module, session.get(), object, CKA_CERTIFICATE_CATEGORY);
        // The size is checked before the bytes are read as a CK_ULONG. A certificate that states
        // no category is kept.
        if (category && category->size() == sizeof(CK_ULONG) &&
            *reinterpret_cast<const CK_ULONG*>(category->data()) == 2)
            continue;
        // The id pairs a certificate with its key; one without an id has no key to sign with.
        std::optional<std::string> id = attribute(module, session.get(), object, CKA_ID);
        if (!id || id->empty()) continue;
        const std::string cert_uri = object_uri(token, CKO_CERTIFICATE, *id);
        const std::string key_uri = object_uri(token, CKO_PRIVATE_KEY, *id);
        if (cert_uri.empty() || key_uri.empty()) continue;
        GError* raw = nullptr;
        GObjectPtr<GTlsCertificate> tls(g_tls_certificate_new_from_pkcs11_uris(cert_uri.c_str(), key_uri.c_str(), &raw));
        // Takes over the error, so that it is freed when a certificate GIO cannot load is skipped.
        GErrorPtr error(raw);
        if (!tls) continue;
        // Braced initialisers run left to right, so describe reads the certificate before it is
        // moved from.
        HeldCertificate held{describe(tls.get()), std::move(tls)};
        held.about.id = cert_uri;
        held.about.token = label_of(token);
        out.push_back(std::move(held));
    }
}

template <class Visit>
void each_token(Visit visit) {
    Modules modules;
    if (modules.get() == nullptr) return;
    for (CK_FUNCTION_LIST** module = modules.get(); *module != nullptr; ++module) {
        // The system's trust store (a module of trust policy) holds authorities only.
        std::unique_ptr<char, CFree> policy(p11_kit_config_option(*module, "trust-policy"));
        if (policy && std::string_view(policy.get()) == "yes") continue;
        CK_ULONG count = 0;
        // CK_TRUE limits the list to slots with a token in them. This first call only counts.
        if ((*module)->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK || count == 0) continue;
        std::vector<CK_SLOT_ID> slots(count);
        // Tokens can come or go between the two calls. If the list has outgrown the buffer, the
        // call fails and the module is passed over for this walk; if it has shrunk, the resize
        // drops the unused entries.
        if ((*module)->C_GetSlotList(CK_TRUE, slots.data(), &count) != CKR_OK) continue;
        slots.resize(count);
        for (CK_SLOT_ID slot : slots) {
            CK_TOKEN_INFO token{};
            if ((*module)->C_GetTokenInfo(slot, &token) != CKR_OK) continue;
            visit(*module, slot, token);
        }
    }
}

}  // namespace

// Names GIO cannot give become empty strings, and not_after keeps its default when there is no
// expiry date. The id is left for the caller to fill in.
ClientCertificate describe(GTlsCertificate* certificate) {
    ClientCertificate about;
    GCharPtr subject(g_tls_certificate_get_subject_name(certificate));
    GCharPtr issuer(g_tls_certificate_get_issuer_name(certificate));
    about.subject = subject ? subject.get() : "";
    about.issuer = issuer ? issuer.get() : "";
    if (GDateTime* until = g_tls_certificate_get_not_valid_after(certificate)) {
        about.not_after = g_date_time_to_unix(until);
        g_date_time_unref(until);
    }
    return about;
}

std::vector<HeldCertificate> token_certificates() {
    std::vector<HeldCertificate> out;
    each_token([&](CK_FUNCTION_LIST* module, CK_SLOT_ID slot, const CK_TOKEN_INFO& token) {
        certificates_on(module, slot, token, out);
    });
    return out;
}

bool token_pin_locked(const std::string& label) {
    bool locked = false;
    each_token([&](CK_FUNCTION_LIST*, CK_SLOT_ID, const CK_TOKEN_INFO& token) {
        // Compares the trimmed label, as in HeldCertificate's about.token. Labels need not be
        // unique: one locked token among several of the same name is enough, and no match leaves
        // false.
        if (label_of(token) == label && (token.flags & CKF_USER_PIN_LOCKED) != 0) locked = true;
    });
    return locked;
}

Result<HeldCertificate> read_pkcs12(const std::filesystem::path& file, const std::string& password,
                                    FileFailure& failure) {
    // Reset first, so that a reused FileFailure does not carry over an earlier wrong password. An
    // unreadable file leaves it false.
    failure = {};
    gchar* contents = nullptr;
    gsize length = 0;
    GError* raw = nullptr;
    if (!g_file_get_contents(file.c_str(), &contents, &length, &raw)) {
        GErrorPtr error(raw);
        return fail(error->message);
    }
    GCharPtr owned(contents);
    // raw is still null here, because the read above succeeded; GIO requires that of an error it
    // is to set.
    GObjectPtr<GTlsCertificate> tls(g_tls_certificate_new_from_pkcs12(reinterpret_cast<const guint8*>(contents),
                                                                       length, password.c_str(), &raw));
    GErrorPtr error(raw);
    if (!tls) {
        failure.wrong_password = error && g_error_matches(error.get(), G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE_PASSWORD);
        return fail(error ? error->message : "no certificate");
    }
    HeldCertificate held{describe(tls.get()), std::move(tls)};
    // The prefix keeps file ids apart from the tokens' pkcs11: URIs.
    held.about.id = "file:" + file.string();
    return held;
}

}  // namespace shell
