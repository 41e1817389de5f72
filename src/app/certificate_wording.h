// What the certificate chooser and the card's PIN dialog say, and the
// certificate the company names.
#pragma once

#include <cstdint>
#include <string>

#include "shell/client_certs.h"

namespace shell {
class App;
}

namespace velmora {

// A moment as the users read a date: "31.12.2027" (UTC).
std::string certificate_date(std::int64_t seconds);

shell::CertificateForm certificate_form_for(const shell::CertificateAsk& ask);
shell::PinForm pin_form_for(const shell::PinChallenge& challenge);

// The hooks installed with the application builder.
shell::CertificateForm on_certificate_chooser(shell::App& app, const shell::CertificateAsk& ask);
shell::PinForm on_certificate_pin(shell::App& app, const shell::PinChallenge& challenge);
shell::CertificatePreselection company_certificate(const shell::App& app);

}  // namespace velmora
