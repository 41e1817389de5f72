#include "shell/memory_policy.h"

namespace shell {

namespace {

// Where a mail page's web process starts freeing memory, and where it frees
// all it can, in MiB: a little above what the process holds after its first
// rounds of mail (about 200 to 300 MiB).
constexpr double kReleaseFromMib = 300;
constexpr double kReleaseAllFromMib = 500;
constexpr double kPollIntervalS = 10;

}  // namespace

MemoryPolicy day_long_memory_policy(std::optional<std::uint64_t> limit_mib) {
    // Measured by bench/day (rounds of mail on a local webmail: compose,
    // send, open in the preview frame, delete; a pause after each step). The
    // pages left behind are garbage the engine frees only under memory
    // pressure, from a third of the limit by default: the web process (its
    // anonymous memory after 10 rounds of warm-up, every 10 rounds after)
    //   engine's thresholds   203 304 385 645 886 633 668 MiB, +912 MiB/100 rounds
    //   these                 213 299 330 397 460 136 234 MiB,  -48 MiB/100 rounds
    //   these, 100 rounds     201 295 334 380 457 501 180 262 288 336 373 MiB, +34
    // (a saw: the conservative freeing slows the climb, the strict one at
    // 500 MiB takes the process back to about 150-200 MiB),
    // and a bare engine window drawing the same way grows as the app does
    // with its defaults (149 to 642 MiB in 50 rounds), and 183 to 272 MiB in
    // 60 rounds with these. The cache model stays the engine's default: the
    // smaller ones changed nothing of the growth in an earlier form of the
    // rounds, and the default keeps a mail page's scripts and styles at hand
    // for its next compose or list.
    MemoryPolicy policy;
    policy.limit_mib = limit_mib;
    if (!limit_mib) return policy;
    const double limit = static_cast<double>(*limit_mib);
    // The thresholds are fractions of the limit, the strict one below the
    // limit itself (where the process is ended): on a machine too small for
    // these levels the engine's fractions stay.
    if (kReleaseAllFromMib >= 0.9 * limit) return policy;
    policy.pressure = MemoryPressure{kReleaseFromMib / limit, kReleaseAllFromMib / limit, kPollIntervalS};
    return policy;
}

}  // namespace shell
