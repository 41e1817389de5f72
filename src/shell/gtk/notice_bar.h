// A window's notices as GTK info bars, stacked between the menu bar and the
// web view, the newest on top. It draws what the shell's Window asks and
// reports the user's clicks back to it; it decides nothing.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <string>
#include <vector>

#include "shell/notice.h"

namespace shell {
class Window;
}

namespace shell::gtk {

class NoticeBar {
public:
    explicit NoticeBar(Window& window);
    NoticeBar(const NoticeBar&) = delete;
    NoticeBar& operator=(const NoticeBar&) = delete;

    // The box to pack into the window; the window's widget tree owns it.
    GtkWidget* widget() const { return box_; }

    void show(NoticeId id, const Notice& notice);
    // Shows `notice` where the one of `id` stands: its text and bar change in
    // place while its buttons stay the same.
    void update(NoticeId id, const Notice& notice);
    void dismiss(NoticeId id);

private:
    struct Shown {
        GtkWidget* bar = nullptr;
        GtkWidget* label = nullptr;
        GtkWidget* progress = nullptr;  // none without a progress bar
        Notice::Kind kind = Notice::Kind::Info;
        std::vector<std::string> actions;
    };
    Shown build(NoticeId id, const Notice& notice);
    static void set_progress(GtkWidget* progress, const NoticeProgress& value);
    static void on_response(GtkInfoBar* bar, gint response, gpointer self);

    Window& window_;
    GtkWidget* box_;
    std::map<NoticeId, Shown> bars_;
};

}  // namespace shell::gtk
