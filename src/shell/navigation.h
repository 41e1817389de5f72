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
    bool from_builtin_document = false;  // the window's committed top document lies on the built-in origin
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
        Unshowable,    // the server answered with something the web view cannot show
    };
    Kind kind = Kind::Unreachable;
    std::string url;
};

// Failures that the network coming back may cure.
bool is_network_failure(LoadFailure::Kind kind);

// Whether a document may send its window to `target`. A document not on the
// built-in origin may bring the window back to the built-in page (the menu
// does so from the server's page) but never to one of its addresses with a
// fragment: the page reports its own address up to the query, so a fragment
// chosen by a remote page would ride along into the way back to the page.
bool may_navigate_to(bool from_builtin_document, std::string_view target);

// The address to hand to the user's default browser or mail program (http,
// https and mailto only, in parsed form), or nothing when it must not leave
// the app.
std::optional<std::string> external_link_target(std::string_view url);

// Whether a Content-Disposition value asks for the content to be saved.
bool is_attachment(std::string_view content_disposition);

}  // namespace shell
