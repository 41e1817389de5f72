// The one interface a platform backend implements: event loop, windows with
// web views, the application menu and the end of the application.
#pragma once

#include <memory>
#include <string_view>

#include "shell/menu.h"
#include "shell/result.h"
#include "shell/window.h"

namespace shell {

class App;

class Engine {
public:
    virtual ~Engine() = default;

    // Starts the toolkit and runs the event loop until the application ends.
    // When the loop is ready it creates the manifest's start-up windows and then
    // calls app.on_ready(). Gives the exit status, or why the toolkit could not run.
    virtual Result<int> run(App& app) = 0;

    virtual Window* window(std::string_view label) = 0;
    virtual Result<void> set_menu(const Menu& menu) = 0;
    virtual void exit(int status) = 0;
};

// The backend of this platform.
std::unique_ptr<Engine> make_platform_engine();

}  // namespace shell
