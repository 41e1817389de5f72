// What the desktop asks of the running app besides bringing it forward
// (its D-Bus activation, org.freedesktop.Application): the URIs it hands
// over to open and the desktop entry's actions; and the files a desktop's
// "send to" puts in a mailto: URI.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The desktop entry's action that opens a new message ("Actions=" in the
// entry, carried out through ActivateAction).
inline constexpr std::string_view kNewMessageAction = "new-message";

// Whether the app opens this URI the desktop handed over: a mailto: address
// (the scheme in any case); anything else is ignored.
bool is_mail_uri(std::string_view uri);

// The URI a desktop entry's action stands for; nothing for an action the
// app does not have.
std::optional<std::string> action_uri(std::string_view action);

// Where a mailto: URI goes through the server's template for new messages:
// the URI without the fields that name local files (those never reach the
// server's address), put in the template as HTML's protocol handlers do.
// Nothing when either is no URL.
std::optional<std::string> compose_address(std::string_view url_template, std::string_view mail_uri);

// The local files a mailto: URI's attach= and attachment= fields name
// (RFC 6068 leaves them to the mail program; desktops' "send to" writes
// them): file: URIs of this machine or absolute paths, percent-decoded, in
// their order, each once. Anything else in those fields is no file.
std::vector<std::filesystem::path> mail_attachments(std::string_view mail_uri);

// The files of `files` that can be read now (regular files the user may
// open), and the others, each in its order.
struct FileCheck {
    std::vector<std::filesystem::path> readable;
    std::vector<std::filesystem::path> unreadable;
};
FileCheck check_files(const std::vector<std::filesystem::path>& files);

}  // namespace shell
