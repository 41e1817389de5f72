#include "shell/gtk/downloads.h"

#include <filesystem>

#include "shell/app.h"
#include "shell/downloads.h"
#include "shell/gtk/gobject_ptr.h"

namespace shell::gtk {

namespace {

// WebKit's own choice fails the download and removes the existing file when
// the name is taken; a name the shell claims keeps every file safe.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto& app = *static_cast<App*>(data);
    auto path = app.claim_download(suggested != nullptr ? suggested : "");
    if (!path) {
        webkit_download_cancel(download);
        return TRUE;
    }
    GCharPtr uri(g_filename_to_uri(path->c_str(), nullptr, nullptr));
    // The claimed file is ours and empty: writing over it is safe.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri.get());
    // A download that fails before writing anything leaves no empty file behind.
    g_signal_connect_data(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError*, gpointer claimed) {
                              remove_if_empty(*static_cast<std::filesystem::path*>(claimed));
                          }),
                          new std::filesystem::path(*path),
                          [](gpointer claimed, GClosure*) { delete static_cast<std::filesystem::path*>(claimed); },
                          GConnectFlags(0));
    return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer app) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), app);
}

}  // namespace

void handle_downloads(WebKitWebContext* context, App& app) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &app);
}

}  // namespace shell::gtk
