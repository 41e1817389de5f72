// A page's desktop notifications, shown in the app's name: the desktop files
// them under the app's launcher and icon, not under the web engine, and a
// click on one brings the app's window forward and tells the page.
#pragma once

#include <string>
#include <string_view>

#include "shell/manifest.h"

namespace shell {


// A notification as the page made it (new Notification(title, {body})).
struct PageNotification {
    std::string title;
    std::string body;
};

// What the desktop's notification service is asked to show.
struct DesktopNotice {
    std::string app_name;       // the product's name
    std::string desktop_entry;  // the id of the installed desktop entry: the app's identifier
    std::string icon;           // the themed icon the desktop entry names
    std::string summary;
    std::string body;
};

// `body_markup`: the service reads the body as markup, so the page's text
// is escaped there and shows as the page wrote it.
DesktopNotice desktop_notice(const Manifest& manifest, const PageNotification& notification, bool body_markup);


}  // namespace shell
