/*
 * Answers by comparing the origin with the saved server's at each call.
 */
#include "app/new_windows.h"

#include "app/page_permissions.h"
#include "shell/app.h"

namespace velmora {

bool on_new_window(shell::App& app, std::string_view origin) {
    return is_saved_server_origin(app, origin);
}

}  // namespace velmora
