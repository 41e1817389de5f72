// Client certificates for TLS (a smart card's or USB token's, read through
// PKCS#11, or a PKCS#12 file's): which of a window's requests for one get
// the chooser, the one a company names, or the one chosen before in this
// run; and the card's PIN. A certificate only ever goes to the saved server.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// A certificate the user could present, as the backend read it.
struct ClientCertificate {
    std::string id;           // the backend's own name for it (an RFC 7512 URI, a file's)
    std::string subject;      // the subject's distinguished name (RFC 4514 string)
    std::string issuer;       // the issuer's
    std::string token;        // the token's label; empty for a file's
    std::int64_t not_after = 0;  // valid until, in seconds since 1970 (UTC)
};

// The common name (CN) of a distinguished name; empty when it has none.
std::string common_name(std::string_view dn);

// What a company names as the certificate to present without asking: the
// issuer's distinguished name, or a PKCS#11 URI every attribute of which the
// certificate's URI carries alike. Empty: nothing named.
struct CertificatePreselection {
    std::string issuer;
    std::string pkcs11;
};

// The one usable certificate that `rule` names; nothing when none or more
// than one does (then the user chooses).
std::optional<std::string> preselected(const std::vector<ClientCertificate>& usable,
                                       const CertificatePreselection& rule);
// Whether two distinguished names are the same: the same attributes in the
// same order, types without case, spaces around separators ignored.
bool same_dn(std::string_view a, std::string_view b);

// What the program words the chooser from.
struct CertificateAsk {
    std::string host;
    std::vector<ClientCertificate> certificates;
    std::int64_t now = 0;  // seconds since 1970: those past their end are shown, not offered
};

// The chooser as the backend shows it.
struct CertificateForm {
    std::string title;
    std::string message;
    struct Row {
        std::string id;
        std::string name;     // the subject's common name
        std::string details;  // issuer and validity, one line
        bool usable = true;   // false: shown greyed, never chosen
    };
    std::vector<Row> rows;
    std::string empty;        // said in place of the list when it is empty
    std::string choose_file;  // the button that reads a PKCS#12 file
    std::string file_title;   // the file chooser's title
    std::string file_password_title;
    std::string file_password_message;  // "{file}" stands for the file's name
    std::string file_password_label;
    std::string wrong_file_password;
    std::string unreadable_file;
    std::string cancel;
    std::string choose;  // the default button
};

CertificateForm plain_certificate_form(const CertificateAsk& ask);

// A request of the engine for the PIN of the card that holds the chosen
// certificate's key.
struct PinChallenge {
    std::string origin;
    std::string token;   // the card's label
    bool retry = false;      // the last PIN was wrong
    bool final_try = false;  // one try is left
    bool few_tries = false;  // the card says few are left
    bool locked = false;     // the card takes no PIN any more
};

// The PIN dialog as the backend shows it.
struct PinForm {
    std::string title;
    std::string message;
    std::string error;  // above the field; empty: none
    std::string tries;  // how many tries are left; empty: unknown
    std::string pin_label;
    std::string cancel;
    std::string ok;
    bool locked = false;  // no field and no way on: only the closing button
};

PinForm plain_pin_form(const PinChallenge& challenge);

// The certificates chosen in this run of the app, by origin.
class CertificateChoices {
public:
    std::optional<std::string> chosen(const std::string& origin) const;
    void remember(const std::string& origin, std::string id) { chosen_[origin] = std::move(id); }
    void forget(const std::string& origin) { chosen_.erase(origin); }

private:
    std::map<std::string, std::string> chosen_;
};

}  // namespace shell
