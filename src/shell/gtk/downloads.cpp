#include "shell/gtk/downloads.h"

#include <optional>
#include <string_view>

#include "shell/backend.h"
#include "shell/downloads.h"
#include "shell/linux/glib_ptr.h"
#include "shell/gtk/web_window.h"

namespace shell::gtk {

namespace {

constexpr const char* kIdKey = "shell-download-id";
// WebKit writes a download to "<destination>.wkdownload" and renames it at
// the end.
constexpr std::string_view kPartialSuffix = ".wkdownload";

DownloadId id_of(WebKitDownload* download) {
    return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(download), kIdKey));
}

DownloadFailed::Reason reason_of(const GError* error) {
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK))
        return DownloadFailed::Reason::Network;
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION))
        return DownloadFailed::Reason::Destination;
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
        return DownloadFailed::Reason::Cancelled;
    return DownloadFailed::Reason::Other;
}

const char* suggested_name(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    const char* suggested = response != nullptr ? webkit_uri_response_get_suggested_filename(response) : nullptr;
    return suggested != nullptr ? suggested : "";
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

// The shell's hold on one WebKit download. Its signals stop reaching the app
// when the shell lets it go.
class Control final : public DownloadControl {
public:
    Control(WebKitDownload* download, Host& host) : download_(retain(download)), host_(host) {}
    ~Control() override { g_signal_handlers_disconnect_by_data(download_.get(), &host_); }
    void set_destination(const std::filesystem::path& file) override {
        GCharPtr uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
        // The claimed file is ours and empty: writing over it is safe.
        webkit_download_set_allow_overwrite(download_.get(), TRUE);
        webkit_download_set_destination(download_.get(), uri.get());
    }
    // The app is done with a download it stops: nothing more of it is reported.
    void cancel() override {
        if (cancelled_) return;
        cancelled_ = true;
        g_signal_handlers_disconnect_by_data(download_.get(), &host_);
        webkit_download_cancel(download_.get());
    }
    std::string address() const override {
        WebKitURIRequest* request = webkit_download_get_request(download_.get());
        const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
        return uri != nullptr ? uri : "";
    }

private:
    GObjectPtr<WebKitDownload> download_;
    Host& host_;
    bool cancelled_ = false;
};

// WebKit's own choice fails the download and removes the existing file when
// the name is taken: the shell decides, later if it must ask the user first.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer host) {
    std::optional<std::uint64_t> total;
    if (WebKitURIResponse* response = webkit_download_get_response(download)) {
        const guint64 length = webkit_uri_response_get_content_length(response);
        if (length > 0) total = length;
    }
    static_cast<Host*>(host)->download_response(id_of(download), suggested != nullptr ? suggested : "", kPartialSuffix,
                                              total);
    return TRUE;
}

void on_received_data(WebKitDownload* download, guint64, gpointer host) {
    static_cast<Host*>(host)->download_progress(id_of(download), webkit_download_get_received_data_length(download));
}

void on_failed(WebKitDownload* download, GError* error, gpointer host) {
    static_cast<Host*>(host)->download_failed(id_of(download), reason_of(error), suggested_name(download));
}

// Also emitted after "failed", which the app has dealt with by then.
void on_finished(WebKitDownload* download, gpointer host) {
    static_cast<Host*>(host)->download_finished(id_of(download), announced_length(download));
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    Host& host = *static_cast<Host*>(data);
    Window* where = WebWindow::of(webkit_download_get_web_view(download));
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), &host);
    g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), &host);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), &host);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), &host);
    const DownloadId id = host.download_started(where, std::make_unique<Control>(download, host));
    g_object_set_data(G_OBJECT(download), kIdKey, GUINT_TO_POINTER(id));
}

}  // namespace

void handle_downloads(WebKitWebContext* context, Host& host) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &host);
}

}  // namespace shell::gtk
