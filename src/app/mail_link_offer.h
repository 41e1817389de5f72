// The server's pages offering to open mailto: links (HTML's
// navigator.registerProtocolHandler("mailto", …)): the user is asked, and a
// yes keeps the page's template (mail_handler.h) and makes the app the
// desktop's program for mailto: links.
#pragma once

#include <functional>
#include <string>

#include "shell/app.h"
#include "shell/notice.h"
#include "shell/protocol_handlers.h"

namespace velmora {

// The question beside the page; `accept` runs on "Открывать".
shell::Notice mail_link_offer(std::function<void(shell::Window&)> accept);

// What the user is told when a yes could not be carried out: the template
// not kept (`kept` false), or the desktop not told.
shell::Notice mail_link_failure(bool kept, const std::string& reason);

// The hook installed with the application builder: the shell found the
// offer to be the saved server's, made at the user's input.
void on_mail_link_offer(shell::App& app, shell::Window& window, const shell::HandlerRegistration& registration);

}  // namespace velmora
