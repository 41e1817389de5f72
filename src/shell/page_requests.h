// Requests a page makes of the desktop rather than of its own window: a
// permission (notifications, location, camera…) and a new window. The backend
// reports the facts it owns; the decisions here and in the app's hook are pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

enum class PermissionKind { Notifications, Geolocation, UserMedia, Other };

struct PermissionRequest {
    PermissionKind kind = PermissionKind::Other;
    // The requesting document's origin, serialised by the WHATWG URL Standard
    // ("null" for an opaque origin or an address that does not parse).
    std::string origin;
};

// The serialised origin of an address; "null" when it has none.
std::string origin_of(std::string_view url);

// What a request for a new window turns into: the address to hand to the
// user's default browser or mail program (http, https and mailto only), or
// nothing when the request is dropped. The app never opens a second window.
std::optional<std::string> external_link_target(std::string_view url);

}  // namespace shell
