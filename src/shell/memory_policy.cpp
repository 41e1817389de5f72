#include "shell/memory_policy.h"

namespace shell {

MemoryPolicy day_long_memory_policy() {
    // Measured by bench/day (rounds of mail on a local webmail): with the
    // engine's defaults a web process grows by about 10 MiB a round, in the
    // bare engine as in the app, and a smaller cache model alone changes
    // nothing of it. The thresholds below are fractions of the engine's
    // memory limit: meant as about 370 and 600 MiB of a 3 GiB limit. Without
    // a limit of the app's own they did not yet hold the process there in
    // 40 rounds (260 -> 825 MiB, freed once to 365 on the way): the limit
    // they are fractions of must be set with them.
    MemoryPolicy policy;
    policy.cache_model = CacheModel::DocumentBrowser;
    policy.pressure = MemoryPressure{0.12, 0.2, 10.0};
    return policy;
}

}  // namespace shell
