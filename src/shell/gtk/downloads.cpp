#include "shell/gtk/downloads.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.h"
#include "shell/downloads.h"
#include "shell/glib_ptr.h"
#include "shell/gtk/web_window.h"

namespace shell::gtk {

namespace {

constexpr const char* kWatchKey = "shell-download";
// WebKit writes a download to "<destination>.wkdownload" and renames it at
// the end: the destination's name must leave room for that.
constexpr std::string_view kPartialSuffix = ".wkdownload";

// What the shell keeps of one download until it ends.
struct Watch {
    App* app;
    std::optional<std::filesystem::path> file;  // the claimed file
    std::string name;                           // the file's name, as the user is told it
    bool failed = false;
};

Watch& watch_of(WebKitDownload* download) {
    return *static_cast<Watch*>(g_object_get_data(G_OBJECT(download), kWatchKey));
}

// The window whose page started the download, while it is open.
Window* window_of(WebKitDownload* download) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    return WebWindow::of(view);
}

DownloadFailed::Reason reason_of(const GError* error) {
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK))
        return DownloadFailed::Reason::Network;
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION))
        return DownloadFailed::Reason::Destination;
    return DownloadFailed::Reason::Other;
}

// WebKit's own choice fails the download and removes the existing file when
// the name is taken; a name the shell claims keeps every file safe.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    Watch& watch = watch_of(download);
    watch.name = safe_download_name(suggested != nullptr ? suggested : "");
    auto path = watch.app->claim_download(suggested != nullptr ? suggested : "", kPartialSuffix.size());
    if (!path) {
        // Cancelling reports a cancellation, which tells nothing: the reason is told here.
        watch.failed = true;
        watch.app->tell(window_of(download), DownloadFailed{watch.name, DownloadFailed::Reason::Destination});
        webkit_download_cancel(download);
        return TRUE;
    }
    watch.file = *path;
    watch.name = path->filename().string();
    GCharPtr uri(g_filename_to_uri(path->c_str(), nullptr, nullptr));
    // The claimed file is ours and empty: writing over it is safe.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri.get());
    return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
    Watch& watch = watch_of(download);
    // A download that fails before writing anything leaves no empty file behind.
    if (watch.file) remove_if_empty(*watch.file);
    const bool told = watch.failed;
    watch.failed = true;
    // Cancelled only by the shell: told already, or the app is ending.
    if (told || g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
    if (watch.name.empty()) {
        WebKitURIResponse* response = webkit_download_get_response(download);
        const char* suggested = response != nullptr ? webkit_uri_response_get_suggested_filename(response) : nullptr;
        if (suggested != nullptr) watch.name = safe_download_name(suggested);
    }
    watch.app->tell(window_of(download), DownloadFailed{watch.name, reason_of(error)});
}

// The length the server announced for the file as saved: none when it gave
// none, or when the body came encoded (the file then holds more).
std::optional<std::uintmax_t> announced_length(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    if (response == nullptr) return std::nullopt;
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* encoding = headers != nullptr ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
    if (encoding != nullptr && g_ascii_strcasecmp(encoding, "identity") != 0) return std::nullopt;
    const guint64 length = webkit_uri_response_get_content_length(response);  // 0: not known
    return length > 0 ? std::optional<std::uintmax_t>(length) : std::nullopt;
}

// Also emitted after "failed".
void on_finished(WebKitDownload* download, gpointer) {
    Watch& watch = watch_of(download);
    if (watch.failed || !watch.file) return;
    watch.app->tell(window_of(download), settle_download(*watch.file, announced_length(download)));
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer app) {
    g_object_set_data_full(G_OBJECT(download), kWatchKey, new Watch{static_cast<App*>(app), {}, {}, false},
                           [](gpointer watch) { delete static_cast<Watch*>(watch); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

void handle_downloads(WebKitWebContext* context, App& app) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &app);
}

}  // namespace shell::gtk
