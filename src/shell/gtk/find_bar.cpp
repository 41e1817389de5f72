/*
 * Builds the find bar's widgets and turns their signals into calls on the view's WebKit find
 * controller. Changed text runs search(), which starts a search and a count; the answers come back
 * later through on_counted and on_failed, and both write to the label through show_status().
 * Closing by whatever route ends in on_mode_changed, which does the clean-up. The entry's text is
 * the only record of what is searched for, so handlers read it afresh.
 */
#include "shell/gtk/find_bar.h"

#include <string>

#include "shell/find_in_page.h"

namespace shell::gtk {

namespace {

// Shared by the search and the count, so that the number shown is for the same matches as are
// marked.
constexpr guint32 kOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

// The copy into a std::string supplies the terminating null that a string_view need not have and
// the C call relies on.
void name_for_readers(GtkWidget* widget, std::string_view name) {
    atk_object_set_name(gtk_widget_get_accessible(widget), std::string(name).c_str());
}

GtkWidget* step_button(const char* icon, std::string_view text) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_tooltip_text(button, std::string(text).c_str());
    // A click leaves the focus in the entry, so the user can go on typing between steps.
    gtk_widget_set_focus_on_click(button, FALSE);
    name_for_readers(button, text);
    return button;
}

}  // namespace

// The view is retained because finder_ is a bare pointer to an object the view owns. Sinking the
// new bar's floating reference makes it this object's own, whether or not a container holds it
// too.
FindBar::FindBar(WebKitWebView* view, FindWording wording)
    : wording_(std::move(wording)),
      view_(retain(view)),
      finder_(webkit_web_view_get_find_controller(view)),
      bar_(GTK_SEARCH_BAR(g_object_ref_sink(gtk_search_bar_new()))) {
    entry_ = gtk_search_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), wording_.placeholder.c_str());
    gtk_entry_set_width_chars(GTK_ENTRY(entry_), 30);
    name_for_readers(entry_, wording_.placeholder);

    GtkWidget* previous = step_button("go-up-symbolic", wording_.previous);
    GtkWidget* next = step_button("go-down-symbolic", wording_.next);
    g_signal_connect_swapped(previous, "clicked", G_CALLBACK(+[](FindBar* bar) { bar->previous(); }), this);
    g_signal_connect_swapped(next, "clicked", G_CALLBACK(+[](FindBar* bar) { bar->next(); }), this);
    GtkWidget* steps = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_style_context_add_class(gtk_widget_get_style_context(steps), GTK_STYLE_CLASS_LINKED);
    gtk_container_add(GTK_CONTAINER(steps), previous);
    gtk_container_add(GTK_CONTAINER(steps), next);

    status_ = gtk_label_new(nullptr);
    gtk_label_set_width_chars(GTK_LABEL(status_), 14);
    gtk_label_set_xalign(GTK_LABEL(status_), 0);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_add(GTK_CONTAINER(row), entry_);
    gtk_container_add(GTK_CONTAINER(row), steps);
    gtk_container_add(GTK_CONTAINER(row), status_);
    gtk_container_add(GTK_CONTAINER(bar_.get()), row);
    // The entry sits inside a row rather than directly in the bar, so the bar has to be told which
    // entry is its own.
    gtk_search_bar_connect_entry(bar_.get(), GTK_ENTRY(entry_));
    gtk_search_bar_set_show_close_button(bar_.get(), TRUE);

    // GtkSearchEntry emits this after a short pause in typing, so a quickly typed word does not
    // start a search per letter.
    g_signal_connect(entry_, "search-changed", G_CALLBACK(on_search_changed), this);
    g_signal_connect(bar_.get(), "notify::search-mode-enabled", G_CALLBACK(on_mode_changed), this);
    g_signal_connect(finder_, "counted-matches", G_CALLBACK(on_counted), this);
    g_signal_connect(finder_, "failed-to-find-text", G_CALLBACK(on_failed), this);
}

FindBar::~FindBar() {
    g_signal_handlers_disconnect_by_data(finder_, this);
    g_signal_handlers_disconnect_by_data(bar_.get(), this);
}

void FindBar::open() {
    gtk_search_bar_set_search_mode(bar_.get(), TRUE);
    // The bar slides in over a few frames; the keys typed meanwhile already
    // go to the entry, which is to have its window for them.
    gtk_widget_realize(entry_);
    gtk_widget_grab_focus(entry_);  // selects the text, so that typing replaces it
    // Reopening with unchanged text emits no search-changed, so the search is started here.
    search();
}

void FindBar::close() { gtk_search_bar_set_search_mode(bar_.get(), FALSE); }

void FindBar::next() {
    // Stepping continues the search that search() began; with an empty entry there is none.
    if (gtk_entry_get_text_length(GTK_ENTRY(entry_)) > 0) webkit_find_controller_search_next(finder_);
}

void FindBar::previous() {
    if (gtk_entry_get_text_length(GTK_ENTRY(entry_)) > 0) webkit_find_controller_search_previous(finder_);
}

void FindBar::search() {
    const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
    if (text[0] == '\0') {
        webkit_find_controller_search_finish(finder_);
        show_status("", false);
        return;
    }
    // Marks every match and moves to the first; the count comes separately.
    webkit_find_controller_search(finder_, text, kOptions, kFindMatchLimit);
    webkit_find_controller_count_matches(finder_, text, kOptions, kFindMatchLimit);
}

void FindBar::show_status(const char* text, bool failed) {
    gtk_label_set_text(GTK_LABEL(status_), text);
    GtkStyleContext* style = gtk_widget_get_style_context(entry_);
    if (failed) gtk_style_context_add_class(style, GTK_STYLE_CLASS_ERROR);
    else gtk_style_context_remove_class(style, GTK_STYLE_CLASS_ERROR);
}

void FindBar::on_search_changed(GtkSearchEntry*, gpointer self) { static_cast<FindBar*>(self)->search(); }

// The property also notifies on opening, where open() does the work, hence the early return.
void FindBar::on_mode_changed(GObject*, GParamSpec*, gpointer self) {
    auto* bar = static_cast<FindBar*>(self);
    if (gtk_search_bar_get_search_mode(bar->bar_.get())) return;
    // Closed by Escape, by its button or by the window: the page is as before.
    webkit_find_controller_search_finish(bar->finder_);
    bar->show_status("", false);
    gtk_widget_grab_focus(GTK_WIDGET(bar->view_.get()));
}

void FindBar::on_counted(WebKitFindController*, guint count, gpointer self) {
    auto* bar = static_cast<FindBar*>(self);
    // A count that comes after the text was cleared or the bar closed says nothing any more.
    if (!gtk_search_bar_get_search_mode(bar->bar_.get()) || gtk_entry_get_text_length(GTK_ENTRY(bar->entry_)) == 0)
        return;
    // G_MAXUINT: more than the limit.
    const unsigned long long matches = count == G_MAXUINT ? kFindMatchLimit + 1ull : count;
    // With a limit of 100, say, G_MAXUINT becomes 101, which tells the wording there are more than
    // it can count; 3 stays 3, and 0 also puts the error style on the entry.
    bar->show_status(bar->wording_.status(matches, kFindMatchLimit).c_str(), matches == 0);
}

// Shows the same text and style as a count of 0, so the order in which the two signals arrive does
// not matter.
void FindBar::on_failed(WebKitFindController*, gpointer self) {
    auto* bar = static_cast<FindBar*>(self);
    if (gtk_entry_get_text_length(GTK_ENTRY(bar->entry_)) == 0) return;
    bar->show_status(bar->wording_.status(0, kFindMatchLimit).c_str(), true);
}

}  // namespace shell::gtk
