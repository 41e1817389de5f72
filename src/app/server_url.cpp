#include "app/server_url.h"

namespace velmora {

shell::Result<std::string> normalize_server_url(std::string_view) {
    return shell::fail("not implemented yet");
}

}  // namespace velmora
