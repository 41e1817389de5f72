// The window's find bar: a GtkSearchBar above the page with an entry, the
// previous and next buttons and the count of matches, searching the page
// through WebKit's find controller as the user types.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/find_in_page.h"
#include "shell/linux/glib_ptr.h"

namespace shell::gtk {

class FindBar {
public:
    FindBar(WebKitWebView* view, FindWording wording);
    ~FindBar();
    FindBar(const FindBar&) = delete;
    FindBar& operator=(const FindBar&) = delete;

    // The bar, for the window to place; hidden until open().
    GtkWidget* widget() const { return GTK_WIDGET(bar_.get()); }
    // Where the user types, for the window to read its keys.
    GtkWidget* entry() const { return entry_; }

    // Shows the bar with the focus in its entry, the last text selected and
    // searched again (the page may have changed since).
    void open();
    // Hides the bar, takes the marks off the page and gives it the focus back.
    void close();
    void next();
    void previous();

private:
    FindWording wording_;
    void search();
    void show_status(const char* text, bool failed);

    static void on_search_changed(GtkSearchEntry*, gpointer self);
    static void on_mode_changed(GObject*, GParamSpec*, gpointer self);
    static void on_counted(WebKitFindController*, guint count, gpointer self);
    static void on_failed(WebKitFindController*, gpointer self);

    GObjectPtr<WebKitWebView> view_;
    WebKitFindController* finder_;  // the view's own
    GObjectPtr<GtkSearchBar> bar_;
    GtkWidget* entry_ = nullptr;   // children of the bar
    GtkWidget* status_ = nullptr;
};

}  // namespace shell::gtk
