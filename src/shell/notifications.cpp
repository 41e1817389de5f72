#include "shell/notifications.h"

#include "shell/manifest.h"

namespace shell {

std::string escape_markup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\'': out += "&apos;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

DesktopNotice desktop_notice(const Manifest& manifest, const PageNotification& notification, bool body_markup) {
    DesktopNotice notice;
    notice.app_name = manifest.product_name;
    notice.desktop_entry = manifest.identifier;
    notice.icon = manifest.identifier;
    // A notice without a summary shows as an empty line; the app's name says at least whose it is.
    notice.summary = notification.title.empty() ? std::string(manifest.product_name) : notification.title;
    notice.body = body_markup ? escape_markup(notification.body) : notification.body;
    return notice;
}


}  // namespace shell
