// The app on the session bus as the desktop reaches a D-Bus activatable
// program (the desktop entry says DBusActivatable=true, so launchers call
// org.freedesktop.Application instead of running the program): Activate,
// Open and ActivateAction, under the app's identifier. What each call means is the
// shell's (Host::activate, open_uris, activate_action); this only carries
// them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>

#include "shell/backend.h"

namespace shell {

struct ApplicationCalls {
    std::function<void(const Activation&)> activate;
    std::function<void(const std::vector<std::string>& uris, const Activation&)> open;
    std::function<void(std::string_view action, const Activation&)> activate_action;
};

// The object path the desktop calls for an application id: "/" and the id
// with "." as "/" and "-" as "_" (ru.velmora.desktop: /ru/velmora/desktop).
std::string application_object_path(std::string_view id);

// The activation token in a call's platform data (a{sv}): the newer
// "activation-token", else X11's "desktop-startup-id"; empty for none.
Activation platform_activation(GVariant* platform_data);

// Owns `id` on the session bus while it lives, and serves the calls there
// from GLib's default main context. Nothing is served when the name is
// another process's (another profile's app) or there is no session bus.
class ApplicationService {
public:
    ApplicationService(std::string id, ApplicationCalls calls);
    ~ApplicationService();
    ApplicationService(const ApplicationService&) = delete;
    ApplicationService& operator=(const ApplicationService&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace shell
