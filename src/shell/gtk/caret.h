// Carets held steady through the toolkit's settings, which WebKit passes on to
// its web processes: the only way into the pages' blinking from outside.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <optional>

namespace shell::gtk {

class SteadyCaret {
public:
    SteadyCaret() = default;
    SteadyCaret(const SteadyCaret&) = delete;
    SteadyCaret& operator=(const SteadyCaret&) = delete;
    ~SteadyCaret();

    // gtk-cursor-blink-timeout when gtk-cursor-blink is on and the timeout ends.
    static std::optional<std::chrono::milliseconds> blink_timeout();

    void set(bool steady);

private:
    enum class Stage { Blinking, Steadying, Steady };
    static gboolean on_timer(gpointer self);

    Stage stage_ = Stage::Blinking;
    guint timer_ = 0;
};

}  // namespace shell::gtk
