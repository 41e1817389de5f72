// What the sign-in dialog says, for a server's or the proxy's request for
// a user name and password.
#pragma once

#include "shell/sign_in.h"

namespace shell {
class App;
}

namespace velmora {

shell::SignInForm sign_in_form_for(const shell::SignInAsk& ask);

// The hook installed with the application builder.
shell::SignInForm on_sign_in(shell::App& app, const shell::SignInAsk& ask);

}  // namespace velmora
