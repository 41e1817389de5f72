#include "app/run.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/commands.h"
#include "app/connection_page.h"
#include "app/dialog_wording.h"
#include "app/error_page.h"
#include "app/find_wording.h"
#include "app/first_paint.h"
#include "app/mail_link_offer.h"
#include "app/mail_handler.h"
#include "app/menu.h"
#include "app/new_windows.h"
#include "app/notices.h"
#include "app/page_permissions.h"
#include "app/shell_state.h"
#include "app/single_sign_on.h"
#include "app/sign_in_wording.h"
#include "app/certificate_wording.h"
#include "shell/app.h"
#include "shell/generated_manifest.h"

namespace velmora {

namespace {

constexpr int kFatalStatus = 101;

[[noreturn]] void die(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    std::exit(kFatalStatus);
}

// The template the saved server's pages registered for mailto:, or the
// company's for it; read at each use, since a page may register it any time.
std::optional<std::string> mail_template(shell::App& app) {
    const std::string origin = saved_server_origin(app);
    if (origin.empty()) return std::nullopt;
    return read_mail_handler([&app] { return app.path().app_data_dir(); },
                             [&app] { return app.path().app_system_config_dirs(); }, origin);
}

}  // namespace

void run() {
    shell::AppBuilder builder;
    if (!builder.manage(std::make_unique<ShellState>())) die("error while running velmora desktop: state registered twice");
    builder.invoke_handler(handle_command).setup(setup_menu).on_menu_event(on_menu_event);
    builder.on_permission_request(on_permission_request).error_page(on_load_failed).fallback_page(fallback_page);
    builder.retry_status(retry_status);
    builder.inside_origin(on_new_window);
    builder.notices(on_notice);
    // The window opens on the page's own background and shows the page once
    // it knows where it goes: a start that moves on to the server never
    // pays for painting it.
    builder.hold_first_paint(kPageBackground, on_page_call);
    // Webmails count the unread mail at the start of their page title.
    builder.unread_count_from(is_saved_server_origin);
    // Files dragged from the file manager onto the server's pages (a mail's
    // attachments) reach them; no other page gets the user's files so.
    builder.file_drops_for(is_saved_server_origin);
    // The user logs in to the server once, not at every start.
    builder.keep_logins_for(saved_server_origin);
    // The server's pages may offer to open mailto: links, as webmails do.
    builder.take_handler_offers(saved_server_origin, {"mailto"}, on_mail_link_offer);
    // A company's own server may sign its users in with their Kerberos ticket.
    builder.negotiate_with(negotiate_origins);
    // HTTP sign-in to the server or the proxy, in the app's own dialog.
    builder.sign_in_wording(on_sign_in);
    // A client certificate for the server, from a smart card or a file; the
    // company may name the one to present without asking.
    builder.certificate_wording(on_certificate_chooser, on_certificate_pin).preselect_certificate(company_certificate);
    // The users write in Russian and English.
    builder.spell_checking({"ru_RU", "en_US"});
    builder.find_wording(find_wording());
    builder.page_dialog_wording(dialog_wording());
    builder.quit_question(on_quit_question);
    // One app per profile: its web data, cookies and settings have one owner.
    builder.single_instance();
    // The desktop's mailto: addresses, its "new message" action and the
    // pages' mailto: links open a new message in the app, at the address
    // the server gave for them.
    builder.desktop_activatable().compose_with(mail_template);
    builder.engine(shell::make_platform_engine());
    auto status = std::move(builder).run(shell::generated_manifest(), {});
    if (!status) die("error while running velmora desktop: " + status.error());
    std::fflush(stdout);
    std::exit(*status);
}

}  // namespace velmora
