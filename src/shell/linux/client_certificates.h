// The user's client certificates on Linux: those on the PKCS#11 smart cards
// and tokens that p11-kit's module list names, and PKCS#12 files, each as
// the TLS certificate GIO presents (its key stays on the card).
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/client_certs.h"
#include "shell/linux/glib_ptr.h"
#include "shell/result.h"

namespace shell {

struct HeldCertificate {
    ClientCertificate about;
    GObjectPtr<GTlsCertificate> tls;
};

// The X.509 certificates on the tokens present now, each named by an RFC
// 7512 URI of its object (token, id) and paired with the private key of the
// same id. Tokens that fail to answer are passed over.
std::vector<HeldCertificate> token_certificates();

// Whether the token labelled `label` says its user PIN is locked.
bool token_pin_locked(const std::string& label);

// A PKCS#12 file's certificate and key; `wrong_password` tells a wrong
// password from a file that holds none.
struct FileFailure {
    bool wrong_password = false;
};
Result<HeldCertificate> read_pkcs12(const std::filesystem::path& file, const std::string& password,
                                    FileFailure& failure);

// What GIO read of a certificate, apart from its id.
ClientCertificate describe(GTlsCertificate* certificate);

}  // namespace shell
