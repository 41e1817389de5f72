/*
 * Compares certificates with a preselection rule, keeps the choices made by origin and words the
 * certificate and PIN dialogs. Distinguished names are split into type and value pairs and PKCS#11
 * URIs into attributes; preselected uses both to find the single certificate that a rule names.
 * The form functions only fill plain structs from their argument.
 */
#include "shell/client_certs.h"

#include <cctype>
#include <utility>

namespace shell {

namespace {

// The result is a view into the caller's text and must not outlive it; flush copies it into
// strings before it clears `part`.
std::string_view trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// The attributes of an RFC 4514 string in order, split at unescaped commas
// (and the '+' of a multi-valued one), each as type and value.
std::vector<std::pair<std::string, std::string>> attributes(std::string_view dn) {
    std::vector<std::pair<std::string, std::string>> out;
    std::string part;
    auto flush = [&] {
        std::string_view text = trim(part);
        // The first '=' divides, so "CN=a=b" has the value "a=b". A piece without one, such as the
        // empty piece between two commas, is dropped.
        const auto equals = text.find('=');
        if (equals != std::string_view::npos) {
            std::string type(trim(text.substr(0, equals)));
            // The cast to unsigned char is needed because toupper is undefined for negative
            // values, which bytes outside ASCII can be.
            for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            out.emplace_back(std::move(type), std::string(trim(text.substr(equals + 1))));
        }
        part.clear();
    };
    for (std::size_t i = 0; i < dn.size(); ++i) {
        const char c = dn[i];
        // The escaped character joins the part without being tested as a separator: "O=Smith\,
        // Inc" stays one attribute with the value "Smith, Inc". A backslash at the very end is
        // kept as it is.
        if (c == '\\' && i + 1 < dn.size()) {
            part += dn[++i];
        } else if (c == ',' || c == '+' || c == ';') {
            flush();
        } else {
            part += c;
        }
    }
    // The last attribute has no separator after it to flush it.
    flush();
    return out;
}

// The path attributes of a PKCS#11 URI (RFC 7512), before any query.
std::vector<std::string> uri_path(std::string_view uri) {
    std::vector<std::string> out;
    // Any other text gives an empty list, so an id that is not a PKCS#11 URI matches no pattern.
    if (!uri.starts_with("pkcs11:")) return out;
    uri.remove_prefix(7);
    uri = uri.substr(0, uri.find('?'));
    while (!uri.empty()) {
        const auto end = uri.find(';');
        // Empty pieces are skipped: "pkcs11:token=A;;id=%01" gives "token=A" and "id=%01".
        if (!uri.substr(0, end).empty()) out.emplace_back(uri.substr(0, end));
        if (end == std::string_view::npos) break;
        uri.remove_prefix(end + 1);
    }
    return out;
}

// Order does not matter and `uri` may carry more than the pattern: "pkcs11:token=A" matches
// "pkcs11:id=%01;token=A". Attributes are compared as written, without percent-decoding.
bool uri_matches(std::string_view uri, std::string_view pattern) {
    const std::vector<std::string> have = uri_path(uri);
    const std::vector<std::string> want = uri_path(pattern);
    // Without this, a pattern with no attributes would match every certificate, as the loop would
    // find nothing missing.
    if (want.empty()) return false;
    for (const std::string& attribute : want) {
        bool found = false;
        for (const std::string& own : have) found = found || own == attribute;
        if (!found) return false;
    }
    return true;
}

}  // namespace

std::string common_name(std::string_view dn) {
    // Types are already in upper case, so "cn=Ann" is found too; with several, the first in the
    // string wins.
    for (auto& [type, value] : attributes(dn))
        if (type == "CN") return value;
    return {};
}

bool same_dn(std::string_view a, std::string_view b) {
    const auto left = attributes(a);
    // Two names without attributes do not count as the same, although their lists are equal.
    // Values keep their case: "cn = Ann" equals "CN=Ann" but not "CN=ann".
    return !left.empty() && left == attributes(b);
}

std::optional<std::string> preselected(const std::vector<ClientCertificate>& usable,
                                       const CertificatePreselection& rule) {
    // An empty rule would otherwise hold for any certificate, and a sole one would be picked
    // without asking.
    if (rule.issuer.empty() && rule.pkcs11.empty()) return std::nullopt;
    std::optional<std::string> found;
    for (const ClientCertificate& certificate : usable) {
        // An empty part of the rule sets no condition; when both are given, both must hold.
        const bool named = (rule.issuer.empty() || same_dn(certificate.issuer, rule.issuer)) &&
                           (rule.pkcs11.empty() || uri_matches(certificate.id, rule.pkcs11));
        if (!named) continue;
        // Two alike: the company's rule does not tell which, the user does.
        if (found) return std::nullopt;
        found = certificate.id;
    }
    return found;
}

CertificateForm plain_certificate_form(const CertificateAsk& ask) {
    CertificateForm form;
    form.title = "Sign-in certificate";
    form.message = "The server " + ask.host + " asks for a certificate.";
    for (const ClientCertificate& certificate : ask.certificates) {
        const std::string name = common_name(certificate.subject);
        // A subject without a common name is shown in full. The end must lie after `now`: with
        // both at 1000 the row is not usable.
        form.rows.push_back({certificate.id, name.empty() ? certificate.subject : name,
                             "Issued by " + certificate.issuer, certificate.not_after > ask.now});
    }
    form.empty = "No certificate found.";
    form.choose_file = "Choose file…";
    form.file_title = "Certificate file";
    form.file_password_title = "Certificate file";
    form.file_password_message = "Password of {file}";
    form.file_password_label = "Password";
    form.wrong_file_password = "Wrong password.";
    form.unreadable_file = "The file holds no certificate with its key.";
    form.cancel = "Cancel";
    form.choose = "Choose";
    return form;
}

PinForm plain_pin_form(const PinChallenge& challenge) {
    PinForm form;
    form.title = "PIN";
    form.message = "PIN of the card " + challenge.token;
    // A locked card outranks a wrong PIN, and below the last try outranks the vaguer hint. The two
    // texts are set independently, so both can appear.
    if (challenge.locked) form.error = "The card is locked.";
    else if (challenge.retry) form.error = "Wrong PIN.";
    if (challenge.final_try) form.tries = "One try left.";
    else if (challenge.few_tries) form.tries = "Few tries left.";
    form.pin_label = "PIN";
    form.cancel = "Cancel";
    form.ok = "OK";
    form.locked = challenge.locked;
    return form;
}

std::optional<std::string> CertificateChoices::chosen(const std::string& origin) const {
    const auto it = chosen_.find(origin);
    if (it == chosen_.end()) return std::nullopt;
    return it->second;
}

}  // namespace shell
