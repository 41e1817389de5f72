#include "app/new_windows.h"

#include "app/config.h"
#include "app/page_permissions.h"
#include "shell/app.h"

namespace velmora {

bool on_new_window(shell::App& app, std::string_view origin) {
    const DesktopConfig config = read_config([&app] { return app.path().app_config_dir(); });
    return is_server_origin(origin, config.server_url);
}

}  // namespace velmora
