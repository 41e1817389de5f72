// The server's address for new messages: the template its pages registered
// for mailto: links ("https://mail.company.ru/?_task=mail&_action=compose&_to=%s"),
// kept in mail-handler.json in the app's data directory, or shipped by the
// company in the same file beside its desktop.json. The file reads
//
//   {"mailto": "https://mail.company.ru/?_task=mail&_action=compose&_to=%s"}
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/config.h"
#include "shell/result.h"

namespace velmora {

inline constexpr std::string_view kMailHandlerFile = "mail-handler.json";

// Gives the app's data directory (in the app: the shell's path resolver).
using DataDirLookup = std::function<shell::Result<std::filesystem::path>()>;

// The template that holds for the saved server: the user's own, else the
// company's (the first of `company_dirs` that has the file). A template of
// another origin than `server_origin` (one kept for a server the user has
// since left) counts as none, and so does anything a page could not have
// registered (no "%s", not http or https).
std::optional<std::string> read_mail_handler(const DataDirLookup& data_dir, const CompanyDirsLookup& company_dirs,
                                             std::string_view server_origin);

// The parsing step: the template of a valid file, checked as above.
std::optional<std::string> parse_mail_handler(std::string_view text, std::string_view server_origin);

// Replaces the user's file (atomically, readable by the user alone).
shell::Result<void> save_mail_handler(const DataDirLookup& data_dir, std::string_view url_template);

}  // namespace velmora
