#include "shell/notifications.h"

#include "shell/manifest.h"
#include "shell/markup.h"

namespace shell {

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
