// Where a window's page may go and what a response becomes: plain verdicts
// that every backend applies the same way. The backend reports facts it owns
// (the address, the frame, whether the user's gesture started it, the
// response's headers); it never decides.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// What to do with a navigation, a new-window request or a link the page hands on.
struct NavigationVerdict {
    // OpenInside: a secondary window of the app that shares the opener's session.
    enum class Kind { Allow, Ignore, OpenExternally, OpenInside };
    Kind kind = Kind::Allow;
    std::string external;  // for OpenExternally: the address for the user's default application

    static NavigationVerdict allow() { return {Kind::Allow, {}}; }
    static NavigationVerdict ignore() { return {Kind::Ignore, {}}; }
    static NavigationVerdict open_externally(std::string url) { return {Kind::OpenExternally, std::move(url)}; }
    static NavigationVerdict open_inside() { return {Kind::OpenInside, {}}; }
    bool operator==(const NavigationVerdict&) const = default;
};

// A navigation of a window's frame, as the backend saw it start.
struct Navigation {
    // The load the app itself asked of the window (the menu, crash recovery,
    // the first page), not one a page started.
    bool app_load = false;
    std::string_view target;
    bool user_gesture = false;
    bool secondary_window = false;  // a window a page opened, which never holds the built-in page
};

NavigationVerdict decide_navigation(const Navigation& navigation);

// A page's request for a new window (target="_blank", window.open()).
// `inside`: the program keeps documents of the new window's origin in the app.
NavigationVerdict decide_new_window(std::string_view target, bool inside = false);

// The serialised origin the new window's first document will have: a blank
// window (no address, "about:blank") takes its opener's, since the opener
// fills it itself; "null" when there is none.
std::string new_window_origin(std::string_view target, std::string_view opener_origin);

enum class ResponseVerdict { Show, Download, Ignore };

// A response about to be shown in a frame.
struct Response {
    std::string_view url;
    bool main_resource = false;            // the top frame's document, not a subframe or subresource
    std::string_view content_disposition;  // the header's value, empty when absent
    bool mime_type_supported = true;       // the web view can show the content itself
    int status = 200;                      // the HTTP status; 0 for schemes without one
};

// In a secondary window no frame, top or sub, ever holds a document of ours.
ResponseVerdict decide_response(const Response& response, bool secondary_window = false);

// Why the top document of a window could not be loaded, in the terms the
// user is told.
struct LoadFailure {
    enum class Kind {
        Cancelled,     // replaced by another load or turned into a download: not a failure
        Unreachable,   // refused, reset, no route to the server
        NameNotFound,  // the server's name does not resolve
        TimedOut,
        Certificate,   // the server's certificate is not trusted
        ClientCertificate,  // the server wants a certificate of the user's, or refused the one given
        Unshowable,    // the server answered with something the web view cannot show
        NoPage,        // the first answer was no page: no content, or a file to save
        RefusedPort,   // the engine never connects to this port (one of other protocols)
        ServerError,   // the first answer was the server's own error (a 5xx status): it is down or restarting
    };
    Kind kind = Kind::Unreachable;
    std::string url;
};

// The port of an address the engine refuses to connect to (the "bad ports"
// of the Fetch Standard: mail, news, shell and other non-web services), or
// nothing when it may connect.
std::optional<int> refused_port(std::string_view url);
bool is_refused_port(int port);

// Failures that the network coming back may cure.
bool is_network_failure(LoadFailure::Kind kind);

// Any address of the built-in scheme, the built-in page's or not.
bool has_builtin_scheme(std::string_view url);

// The address to hand to the user's default browser or mail program (http,
// https and mailto only, in parsed form), or nothing when it must not leave
// the app.
std::optional<std::string> external_link_target(std::string_view url);

// Whether a Content-Disposition value asks for the content to be saved.
bool is_attachment(std::string_view content_disposition);

}  // namespace shell
