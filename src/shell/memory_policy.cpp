#include "shell/memory_policy.h"

namespace shell {

MemoryPolicy day_long_memory_policy() {
    // Measured by bench/day (rounds of mail on a local webmail): with the
    // engine's default the web process kept growing round after round.
    return MemoryPolicy{CacheModel::DocumentBrowser};
}

}  // namespace shell
