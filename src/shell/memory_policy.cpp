#include "shell/memory_policy.h"

namespace shell {

MemoryPolicy day_long_memory_policy() {
    // Measured by bench/day (rounds of mail on a local webmail): with the
    // engine's defaults a web process grows by about 10 MiB a round, in the
    // bare engine as in the app. Neither the smaller cache model nor lower
    // pressure thresholds (0.12 and 0.2 of the limit, polled every 10 s) held
    // it in 40 rounds, so the engine's own values stay until a setting is
    // found that does; the app's limit (set beside this) ends a page that
    // has grown too far.
    return MemoryPolicy{};
}

}  // namespace shell
