#include "shell/memory_policy.h"

namespace shell {

MemoryPolicy day_long_memory_policy() {
    // Measured by bench/day (rounds of mail on a local webmail): with the
    // engine's defaults a web process grows by about 10 MiB a round until
    // it passes a third of 3 GiB, in the bare engine as in the app; a
    // smaller cache model alone changes nothing of it. Freeing from about
    // 370 MiB (a webmail page's process starts near 300) and all it can
    // from about 600 MiB, looked at every 10 s, holds it there.
    MemoryPolicy policy;
    policy.cache_model = CacheModel::DocumentBrowser;
    policy.pressure = MemoryPressure{0.12, 0.2, 10.0};
    return policy;
}

}  // namespace shell
