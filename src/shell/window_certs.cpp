// Window's part in client certificates (client_certs.h): the chooser, the
// company's choice, the one chosen before, and the card's PIN.
#include <chrono>
#include <utility>

#include "shell/app.h"
#include "shell/window.h"

namespace shell {

bool Window::certificate_requested(const std::string& origin, const std::string& host) {
    // A certificate says who the user is: it goes to the saved server alone,
    // never to a frame or a window of any other origin, and those are not
    // asked either. One request at a time; others meanwhile get none.
    if (certificate_origin_ || sign_in_.busy() || !app_.logins().keeps_logins_of(origin)) return false;
    CertificateChoices& choices = app_.certificate_choices();
    if (auto chosen = choices.chosen(origin)) {
        finish_certificate_impl(*chosen);
        return true;
    }
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::vector<ClientCertificate> certificates = client_certificates_impl();
    std::vector<ClientCertificate> usable;
    for (const ClientCertificate& certificate : certificates)
        if (certificate.not_after > now) usable.push_back(certificate);
    if (auto named = preselected(usable, app_.certificate_preselection())) {
        choices.remember(origin, *named);
        finish_certificate_impl(*named);
        return true;
    }
    certificate_origin_ = origin;
    show_certificate_chooser_impl(app_.certificate_form({host, std::move(certificates), now}));
    return true;
}

void Window::certificate_chosen(std::optional<std::string> id) {
    if (!certificate_origin_) return;
    const std::string origin = std::move(*std::exchange(certificate_origin_, std::nullopt));
    // Remembered for this run: the server asks at each new connection, the
    // user is asked once. Cancelled, nothing is remembered.
    if (id) app_.certificate_choices().remember(origin, *id);
    finish_certificate_impl(id);
}

bool Window::pin_requested(const PinChallenge& challenge) {
    if (certificate_origin_ || sign_in_.busy() || !app_.logins().keeps_logins_of(challenge.origin)) return false;
    certificate_origin_ = challenge.origin;
    show_pin_impl(app_.pin_form(challenge));
    return true;
}

void Window::pin_answered(std::optional<std::string> pin) {
    if (!certificate_origin_) return;
    certificate_origin_.reset();
    finish_pin_impl(pin);
}

}  // namespace shell
