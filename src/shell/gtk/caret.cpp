#include "shell/gtk/caret.h"

#include <algorithm>
#include <utility>

namespace shell::gtk {

// WebKit takes the blinking from gtk-cursor-blink and gtk-cursor-blink-time,
// so steadiness comes in two steps:
// 1. gtk-cursor-blink off, for one blink cycle: WebKit then switches the caret
//    on and keeps it on. It also asks for a new frame on every frame while
//    blinking is off (a few % of a core), so that cannot stay.
// 2. Blinking back on with a blink time of G_MAXINT ms: the caret, now on,
//    would next change in weeks, and nothing wakes up for it until then.
// Letting go drops both overrides, which brings back whatever the desktop
// says; WebKit restarts the blinking when the caret moves or the view gets
// the focus.

namespace {

GtkSettings* settings() { return gtk_settings_get_default(); }

}  // namespace

SteadyCaret::~SteadyCaret() {
    if (timer_ != 0) g_source_remove(timer_);
}

std::optional<std::chrono::milliseconds> SteadyCaret::blink_timeout() {
    gboolean blink = FALSE;
    int seconds = 0;
    g_object_get(settings(), "gtk-cursor-blink", &blink, "gtk-cursor-blink-timeout", &seconds, nullptr);
    // G_MAXINT is the toolkit's "blink for ever".
    if (!blink || seconds <= 0 || seconds == G_MAXINT) return std::nullopt;
    return std::chrono::seconds(seconds);
}

void SteadyCaret::set(bool steady) {
    if (timer_ != 0) g_source_remove(std::exchange(timer_, 0));
    if (!steady) {
        if (stage_ != Stage::Blinking) {
            gtk_settings_reset_property(settings(), "gtk-cursor-blink-time");
            gtk_settings_reset_property(settings(), "gtk-cursor-blink");
            stage_ = Stage::Blinking;
        }
        return;
    }
    if (stage_ != Stage::Blinking) return;
    int cycle = 0;
    g_object_get(settings(), "gtk-cursor-blink-time", &cycle, nullptr);
    stage_ = Stage::Steadying;
    g_object_set(settings(), "gtk-cursor-blink", FALSE, nullptr);
    // One whole cycle, so that the caret's next change (half a cycle away at
    // most) finds blinking off and turns the caret on.
    timer_ = g_timeout_add(static_cast<guint>(std::max(cycle, 100)) + 100, on_timer, this);
}

gboolean SteadyCaret::on_timer(gpointer self) {
    auto* caret = static_cast<SteadyCaret*>(self);
    caret->timer_ = 0;
    caret->stage_ = Stage::Steady;
    g_object_set(settings(), "gtk-cursor-blink-time", G_MAXINT, nullptr);
    gtk_settings_reset_property(settings(), "gtk-cursor-blink");
    return G_SOURCE_REMOVE;
}

}  // namespace shell::gtk
