#include "app/page_permissions.h"

#include "app/config.h"
#include "shell/app.h"

namespace velmora {

bool allow_permission(const shell::PermissionRequest& request, const std::optional<std::string>& server_url) {
    if (request.kind != shell::PermissionKind::Notifications || !server_url) return false;
    // Both sides go through the same serialiser, so equal text means the same
    // scheme, host and port; an opaque origin ("null") is never the server's.
    const std::string server_origin = shell::origin_of(*server_url);
    return server_origin != "null" && request.origin == server_origin;
}

bool on_permission_request(shell::App& app, const shell::PermissionRequest& request) {
    const DesktopConfig config = read_config([&app] { return app.path().app_config_dir(); });
    return allow_permission(request, config.server_url);
}

}  // namespace velmora
