#include "app/page_permissions.h"

#include "app/commands.h"
#include "shell/app.h"

namespace velmora {

bool is_server_origin(std::string_view origin, const std::optional<std::string>& server_url) {
    if (!server_url) return false;
    // Both sides go through the same serialiser, so equal text means the same
    // scheme, host and port; an opaque origin ("null") is never the server's.
    const std::string server_origin = shell::origin_of(*server_url);
    return server_origin != "null" && origin == server_origin;
}

bool allow_permission(const shell::PermissionRequest& request, const std::optional<std::string>& server_url) {
    return request.kind == shell::PermissionKind::Notifications && is_server_origin(request.origin, server_url);
}

bool is_saved_server_origin(shell::App& app, std::string_view origin) {
    return is_server_origin(origin, app_settings(app).server_url);
}

std::string saved_server_origin(shell::App& app) {
    const auto server_url = app_settings(app).server_url;
    return server_url ? shell::origin_of(*server_url) : std::string();
}

bool on_permission_request(shell::App& app, const shell::PermissionRequest& request) {
    const DesktopConfig config = app_settings(app);
    return allow_permission(request, config.server_url);
}

}  // namespace velmora
