// A native window holding one web view, as the platform backend provides it.
#pragma once

#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell {

struct Size {
    int width = 0;
    int height = 0;
};

struct Position {
    int x = 0;
    int y = 0;
};

class Window {
public:
    virtual ~Window() = default;

    virtual const std::string& label() const = 0;

    // Runs script in the page the web view shows at this moment; does not wait for it.
    virtual void eval(std::string_view script) = 0;

    virtual std::string title() const = 0;
    virtual Size inner_size() const = 0;   // logical pixels
    virtual Size outer_size() const = 0;
    virtual Position inner_position() const = 0;
    virtual Position outer_position() const = 0;
    virtual double scale_factor() const = 0;
    virtual bool is_maximized() const = 0;
    virtual bool is_minimized() const = 0;
    virtual bool is_fullscreen() const = 0;
    virtual bool is_focused() const = 0;
    virtual bool is_decorated() const = 0;
    virtual bool is_resizable() const = 0;
    virtual bool is_visible() const = 0;

    virtual void toggle_maximize() = 0;
    virtual void set_title(std::string_view title) = 0;
    virtual void set_size(Size size) = 0;
    virtual void hide() = 0;
    virtual void close() = 0;
};

}  // namespace shell
