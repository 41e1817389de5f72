// One app per profile on Linux (shell/single_instance.h declares it; see
// single_instance.cpp beside this file): who else may put files in the
// runtime directory that holds the lock and the socket.
#pragma once

#include <sys/types.h>

#include "shell/single_instance.h"

namespace shell {

// Who else may put files in the runtime directory, by its owner and mode.
enum class DirectoryTrust {
    Private,  // the user's own, and nobody else may write in it
    Shared,   // others may write in it (a shared /tmp): the user's files there are still theirs
    Foreign,  // another user's: nothing in it counts as the user's
};
DirectoryTrust directory_trust(uid_t owner, mode_t mode, uid_t user);

}  // namespace shell
