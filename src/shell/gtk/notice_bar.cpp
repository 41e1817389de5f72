#include "shell/gtk/notice_bar.h"

#include "shell/window.h"

namespace shell::gtk {

namespace {

constexpr const char* kIdKey = "shell-notice-id";

}  // namespace

NoticeBar::NoticeBar(Window& window) : window_(window), box_(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)) {}

void NoticeBar::show(NoticeId id, const Notice& notice) {
    const bool error = notice.kind == Notice::Kind::Error;
    GtkWidget* bar = gtk_info_bar_new();
    gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO);
    gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar), TRUE);

    // Some themes draw both kinds of bar alike: the icon tells them apart.
    GtkWidget* icon = gtk_image_new_from_icon_name(error ? "dialog-error-symbolic" : "dialog-information-symbolic",
                                                   GTK_ICON_SIZE_BUTTON);
    GtkWidget* content = gtk_info_bar_get_content_area(GTK_INFO_BAR(bar));
    gtk_box_pack_start(GTK_BOX(content), icon, FALSE, FALSE, 0);

    // The whole text, wrapped: a long file name still reads in full.
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_text(GTK_LABEL(label), notice.text.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_box_pack_start(GTK_BOX(content), label, TRUE, TRUE, 0);

    // Plain labels, not mnemonics: the program's text shows as written.
    for (std::size_t i = 0; i < notice.actions.size(); ++i) {
        GtkWidget* button = gtk_button_new_with_label(notice.actions[i].label.c_str());
        gtk_info_bar_add_action_widget(GTK_INFO_BAR(bar), button, static_cast<gint>(i));
    }

    g_object_set_data(G_OBJECT(bar), kIdKey, GUINT_TO_POINTER(id));
    g_signal_connect(bar, "response", G_CALLBACK(on_response), this);
    gtk_box_pack_start(GTK_BOX(box_), bar, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(box_), bar, 0);
    gtk_widget_show_all(bar);
    bars_[id] = bar;
}

void NoticeBar::dismiss(NoticeId id) {
    auto it = bars_.find(id);
    if (it == bars_.end()) return;
    GtkWidget* bar = it->second;
    bars_.erase(it);
    gtk_widget_destroy(bar);
}

void NoticeBar::on_response(GtkInfoBar* bar, gint response, gpointer self) {
    auto* notices = static_cast<NoticeBar*>(self);
    const NoticeId id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(bar), kIdKey));
    if (response >= 0) notices->window_.notice_action(id, static_cast<std::size_t>(response));
    else if (response == GTK_RESPONSE_CLOSE) notices->window_.notice_closed(id);
}

}  // namespace shell::gtk
