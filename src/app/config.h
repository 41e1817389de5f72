// The settings file desktop.json: the one setting the app keeps, the saved
// server address.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/client_certs.h"
#include "shell/result.h"

namespace velmora {

struct DesktopConfig {
    // The normalised server address; absent when no server is saved.
    std::optional<std::string> server_url;

    bool operator==(const DesktopConfig&) const = default;
};

// Gives the application configuration directory (in the app: the shell's
// path resolver; in tests: a directory of their own).
using ConfigDirLookup = std::function<shell::Result<std::filesystem::path>()>;

// The configuration directory joined with "desktop.json". Touches nothing on disk.
shell::Result<std::filesystem::path> config_file(const ConfigDirLookup& config_dir);

// Lenient and silent: a missing, unreadable or broken file reads as no address,
// and so does anything that is not a regular file of at most 64 KiB (a FIFO,
// a device, a directory), at once and without reading it.
DesktopConfig read_config(const ConfigDirLookup& config_dir);

// The application's directories in the machine's configuration directories,
// most important first (in the app: $XDG_CONFIG_DIRS, else /etc/xdg, each
// joined with the identifier).
using CompanyDirsLookup = std::function<std::vector<std::filesystem::path>()>;

// The settings the app goes by. The user's file rules whenever something
// stands at its name, even a broken file or one holding no address: a user
// who forgot the address is asked for one. Only without it does the
// company's default count: desktop.json in the first of `company_dirs` that
// has one, read as leniently as the user's, its address in the normalised
// form (an address the rules refuse is none). The company file is never written.
DesktopConfig read_effective_config(const ConfigDirLookup& config_dir, const CompanyDirsLookup& company_dirs);

// The servers the company lets sign its users in with the desktop's
// Kerberos ticket (HTTP Negotiate, RFC 4559): the "negotiate_servers" list
// of the company's desktop.json (the first of `company_dirs` that has one,
// read as leniently as the address), as serialised origins. Only a company
// file names them; the user's own file never does. Empty without one.
std::vector<std::string> read_negotiate_servers(const CompanyDirsLookup& company_dirs);

// The client certificate the company has presented without asking, when
// exactly one of the user's usable certificates fits: the
// "client_certificate_issuer" (the issuer's distinguished name, "CN=Company
// CA") and "client_certificate_pkcs11" (an RFC 7512 URI whose every
// attribute the certificate's URI carries, "pkcs11:token=Company%20Card")
// of the company's desktop.json, the first of `company_dirs` that has one.
// Only a company file names it. Nothing named without one.
shell::CertificatePreselection read_certificate_preselection(const CompanyDirsLookup& company_dirs);
// The parsing step: a key that is no string names nothing.
shell::CertificatePreselection parse_certificate_preselection(std::string_view text);

// The list's parsing step: strict about each entry (see negotiate_origin),
// which is left out when it breaks a rule; a list that is no JSON array of
// the key named once in a valid file gives nothing at all.
std::vector<std::string> parse_negotiate_servers(std::string_view text);

// `text` as a serialised origin, when it is an http or https origin written
// out whole ("http://mail.company.ru", a port allowed, a final "/" too): no
// user name, path, query or fragment, nothing the address parser would
// quietly mend (spaces, backslashes, a missing "//").
std::optional<std::string> negotiate_origin(std::string_view text);

// A settings file's text, read as leniently as desktop.json: nothing when it
// is missing, unreadable, or not a regular file of at most 64 KiB.
std::optional<std::string> read_settings_file_text(const std::filesystem::path& path);

// The reader's parsing step: the record, or nothing when `text` is not a
// valid settings file.
std::optional<DesktopConfig> parse_config(std::string_view text);

// The exact file text: three lines, two-space indent, no final line feed.
shell::Result<std::string> serialize_config(const DesktopConfig& config);

// Replaces the file through a temporary file and a rename, creating the
// directory chain first; each failing step gives its own message. The
// temporary file is "desktop.json." plus a random part, created exclusively
// (never through a symlink, never shared with another writer) and removed
// again when a later step fails; those that a killed writer left behind go
// at the next save, while one that a running writer holds stays.
shell::Result<void> write_config(const ConfigDirLookup& config_dir, const DesktopConfig& config);

// Draws the random part of a temporary file name; write_config draws afresh
// while the name is taken.
using TempNameDraw = std::function<std::string()>;

// write_config with the random part drawn by `draw` (tests pick the names).
shell::Result<void> write_config(const ConfigDirLookup& config_dir, const DesktopConfig& config,
                                 const TempNameDraw& draw);

}  // namespace velmora
