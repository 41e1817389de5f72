/*
 * Works out a page's memory cap in MiB: a usable override wins outright, otherwise a share of the
 * machine's memory is taken.
 */
#include "shell/memory_limit.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace shell {

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kMostMiB = 2048;

}  // namespace

std::optional<std::uint64_t> page_memory_limit_mib(std::optional<std::uint64_t> physical_bytes,
                                                   std::optional<std::string_view> override) {
    if (override) {
        std::uint64_t mib = 0;
        const char* end = override->data() + override->size();
        auto [at, error] = std::from_chars(override->data(), end, mib);
        // The number must fill the whole text, so "512MB" and "0" fall through to the computed
        // limit; an accepted override is not held to kMostMiB.
        if (error == std::errc() && at == end && mib > 0) return mib;
    }
    if (!physical_bytes || *physical_bytes == 0) return std::nullopt;
    // 8 GiB gives 2730, cut to 2048; 3 GiB gives 1024.
    return std::max<std::uint64_t>(1, std::min(kMostMiB, *physical_bytes / 3 / kMiB));
}

std::optional<std::uint64_t> page_memory_limit_mib() {
    const char* set = std::getenv("VELMORA_TEST_PAGE_MEMORY_MIB");
    return page_memory_limit_mib(physical_memory_bytes(),
                                 set ? std::optional<std::string_view>(set) : std::nullopt);
}

}  // namespace shell
