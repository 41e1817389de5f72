// A page's requests of the desktop rather than of its own window: permissions
// such as notifications, location or the camera. The backend reports the kind
// and the window reports its committed origin; the app's hook decides.
#pragma once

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

}  // namespace shell
