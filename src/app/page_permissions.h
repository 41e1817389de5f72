// Which permission requests of a page the app grants: desktop notifications
// (new mail) for the saved server's origin, and nothing else.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/page_requests.h"

namespace shell {
class App;
}

namespace velmora {

// True only for exactly the origin of `server_url` (the saved, normalised
// address), compared as serialised origins; never without a saved address.
bool is_server_origin(std::string_view origin, const std::optional<std::string>& server_url);

// Granted only for notifications asked by a document on exactly the origin of
// `server_url` (the saved, normalised address); refused without a saved address.
bool allow_permission(const shell::PermissionRequest& request, const std::optional<std::string>& server_url);

// Whether `origin` is the saved server's, the address read afresh (the user
// may change servers while the app runs). Also the hook that says whose page
// titles carry the unread count.
bool is_saved_server_origin(shell::App& app, std::string_view origin);

// The saved server's origin, read afresh; empty without a saved address.
// The logins kept in the desktop's keyring are this origin's only.
std::string saved_server_origin(shell::App& app);

// The hook installed with the application builder: reads the saved address
// afresh, since the user may change servers while the app runs.
bool on_permission_request(shell::App& app, const shell::PermissionRequest& request);

}  // namespace velmora
