/*
 * Answers requests for the built-in scheme out of memory. serve_builtin_scheme() registers
 * on_request with the web context, which then calls it for each request of that scheme. The
 * handler asks the host for the file, streams the body without copying it, and finishes the
 * request with status, type and headers. The context holds a bare pointer to the host, so the host
 * must outlive the requests.
 */
#include "shell/gtk/scheme_handler.h"

#include <string>

#include "shell/backend.h"
#include "shell/linux/glib_ptr.h"
#include "shell/gtk/web_window.h"

namespace shell::gtk {

namespace {

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& host = *static_cast<const Host*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    BuiltinResponse answer = host.serve(uri != nullptr ? uri : "",
                                        WebWindow::of(webkit_uri_scheme_request_get_web_view(request)));

    // On the heap because WebKit may read the stream after this function has returned; the GBytes
    // deletes the string with its last reference.
    auto* body = new std::string(std::move(answer.file.body));
    GBytesPtr bytes(g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer b) { delete static_cast<std::string*>(b); }, body));
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response =
        adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_status(response.get(), answer.status, answer.status == 200 ? "OK" : "Not Found");
    const std::string& type = answer.file.content_type;
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    // Page script sees the type among the response's headers too; nothing else
    // is sent (no content security policy, no extra headers).
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", type.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void serve_builtin_scheme(WebKitWebContext* context, const Host& host) {
    // The const is dropped only to fit the user data pointer, and on_request puts it back. No
    // destroy function is given: the host stays the caller's.
    webkit_web_context_register_uri_scheme(context, std::string(kBuiltinScheme).c_str(), on_request,
                                           const_cast<Host*>(&host), nullptr);
}

}  // namespace shell::gtk
