/*
 * Turns notices into GtkInfoBars held in one vertical box, with bars_ mapping a notice's id to its
 * widgets. show() and update() both get new widgets from build(); update() changes only the text
 * and progress while the bar's layout still fits, and otherwise swaps in a fresh bar. A click
 * comes back through on_response(), which reads the id stored on the bar and passes it to the
 * Window. The click itself removes nothing here: a bar goes when dismiss() is called or update()
 * replaces it.
 */
#include "shell/gtk/notice_bar.h"

#include "shell/window.h"

namespace shell::gtk {

namespace {

constexpr const char* kIdKey = "shell-notice-id";

// update() compares this list with the one kept in Shown; order counts, because a button's index
// is also its response id.
std::vector<std::string> labels_of(const Notice& notice) {
    std::vector<std::string> labels;
    for (const NoticeAction& action : notice.actions) labels.push_back(action.label);
    return labels;
}

}  // namespace

// The box starts with a floating reference, which the container it is packed into takes over.
NoticeBar::NoticeBar(Window& window) : window_(window), box_(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)) {}

NoticeBar::Shown NoticeBar::build(NoticeId id, const Notice& notice) {
    const bool error = notice.kind == Notice::Kind::Error;
    Shown shown{gtk_info_bar_new(), gtk_label_new(nullptr), nullptr, notice.kind, labels_of(notice)};
    GtkWidget* bar = shown.bar;
    gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO);
    gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar), TRUE);

    // Some themes draw both kinds of bar alike: the icon tells them apart.
    GtkWidget* icon = gtk_image_new_from_icon_name(error ? "dialog-error-symbolic" : "dialog-information-symbolic",
                                                   GTK_ICON_SIZE_BUTTON);
    GtkWidget* content = gtk_info_bar_get_content_area(GTK_INFO_BAR(bar));
    gtk_box_pack_start(GTK_BOX(content), icon, FALSE, FALSE, 0);

    // The whole text, wrapped: a long file name still reads in full.
    GtkWidget* label = shown.label;
    gtk_label_set_text(GTK_LABEL(label), notice.text.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    if (notice.progress) {
        // The text above its bar, both as wide as the notice allows.
        GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
        gtk_box_pack_start(GTK_BOX(column), label, FALSE, FALSE, 0);
        shown.progress = gtk_progress_bar_new();
        gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(shown.progress), TRUE);
        set_progress(shown.progress, *notice.progress);
        gtk_box_pack_start(GTK_BOX(column), shown.progress, FALSE, FALSE, 0);
        gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
        gtk_box_pack_start(GTK_BOX(content), column, TRUE, TRUE, 0);
    } else {
        gtk_box_pack_start(GTK_BOX(content), label, TRUE, TRUE, 0);
    }

    // Plain labels, not mnemonics: the program's text shows as written.
    for (std::size_t i = 0; i < notice.actions.size(); ++i) {
        GtkWidget* button = gtk_button_new_with_label(notice.actions[i].label.c_str());
        // The response id is the action's index, 0 for the first. GTK's predefined ids are
        // negative, so the close button cannot be taken for an action.
        gtk_info_bar_add_action_widget(GTK_INFO_BAR(bar), button, static_cast<gint>(i));
    }

    // The id is stored in the pointer value itself, so there is nothing to allocate or free.
    g_object_set_data(G_OBJECT(bar), kIdKey, GUINT_TO_POINTER(id));
    g_signal_connect(bar, "response", G_CALLBACK(on_response), this);
    return shown;
}

void NoticeBar::set_progress(GtkWidget* progress, const NoticeProgress& value) {
    if (value.fraction) gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress), *value.fraction);
    else gtk_progress_bar_pulse(GTK_PROGRESS_BAR(progress));  // a step at each report of the shell's
    // With show-text on, GTK draws this text in place of the percentage it would work out itself.
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(progress), value.text.c_str());
    // Screen readers hear the figure, not just a percentage.
    atk_object_set_name(gtk_widget_get_accessible(progress), value.text.c_str());
}

void NoticeBar::show(NoticeId id, const Notice& notice) {
    Shown shown = build(id, notice);
    gtk_box_pack_start(GTK_BOX(box_), shown.bar, FALSE, FALSE, 0);
    // Packing appends the bar, so it is then moved to index 0, above the older ones.
    gtk_box_reorder_child(GTK_BOX(box_), shown.bar, 0);
    gtk_widget_show_all(shown.bar);
    bars_[id] = shown;
}

void NoticeBar::update(NoticeId id, const Notice& notice) {
    auto it = bars_.find(id);
    if (it == bars_.end()) return show(id, notice);
    Shown& shown = it->second;
    // Icon, buttons and the progress widget are made only in build(), so a change to one of them
    // needs a new bar. Progress going from 0.4 to 0.5 stays in place; a notice that drops its
    // progress is rebuilt.
    if (shown.kind == notice.kind && shown.actions == labels_of(notice) &&
        (shown.progress != nullptr) == notice.progress.has_value()) {
        gtk_label_set_text(GTK_LABEL(shown.label), notice.text.c_str());
        if (notice.progress) set_progress(shown.progress, *notice.progress);
        return;
    }
    // Other buttons: a new bar in the old one's place.
    GValue position = G_VALUE_INIT;
    g_value_init(&position, G_TYPE_INT);
    // Read while the old bar is still in the box. With bars A, B, C and B replaced, the position
    // is 1: the new bar is appended at 3 and moved to 1, B slides to 2, and destroying B puts C
    // back at 2.
    gtk_container_child_get_property(GTK_CONTAINER(box_), shown.bar, "position", &position);
    Shown replacement = build(id, notice);
    gtk_box_pack_start(GTK_BOX(box_), replacement.bar, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(box_), replacement.bar, g_value_get_int(&position));
    g_value_unset(&position);
    gtk_widget_show_all(replacement.bar);
    gtk_widget_destroy(shown.bar);
    // `shown` refers to the map's entry, so this updates bars_; the old bar had to be destroyed
    // first, while its pointer was still there.
    shown = replacement;
}

void NoticeBar::dismiss(NoticeId id) {
    auto it = bars_.find(id);
    if (it == bars_.end()) return;
    GtkWidget* bar = it->second.bar;
    // The pointer is copied out before the erase, which invalidates `it`.
    bars_.erase(it);
    gtk_widget_destroy(bar);
}

void NoticeBar::on_response(GtkInfoBar* bar, gint response, gpointer self) {
    auto* notices = static_cast<NoticeBar*>(self);
    const NoticeId id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(bar), kIdKey));
    // Nothing is read from the bar after this call, so the window can dismiss the notice from
    // within it. Negative responses other than close are ignored.
    if (response >= 0) notices->window_.notice_action(id, static_cast<std::size_t>(response));
    else if (response == GTK_RESPONSE_CLOSE) notices->window_.notice_closed(id);
}

}  // namespace shell::gtk
