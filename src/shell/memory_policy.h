// How much memory the engine may keep for speed over a long run. The app
// shows one site all day, every step of it a page load of its own or a
// frame of one: the pages left behind are garbage that the engine frees
// only when its memory-pressure thresholds tell it to, so the thresholds,
// not the caches, decide how far a web process grows over a day.
#pragma once

#include <cstdint>
#include <optional>

namespace shell {

// The engine's cache models, smallest first.
enum class CacheModel {
    DocumentViewer,   // no memory cache and no back-forward cache
    DocumentBrowser,  // small memory cache, a short back-forward cache
    WebBrowser,       // the engine's default: large caches for many sites
};

// The engine frees what it can (collects garbage, empties its caches) once a
// web process uses more than a fraction of its memory limit: some of it
// above the conservative threshold, all it can above the strict one. The
// limit is the engine's default (the machine's memory, at most 3 GiB) unless
// a limit of the app's own is set beside these.
struct MemoryPressure {
    double conservative_threshold = 0.33;  // the engine's defaults
    double strict_threshold = 0.5;
    double poll_interval_s = 30.0;  // how often the process looks
};

struct MemoryPolicy {
    CacheModel cache_model = CacheModel::WebBrowser;
    MemoryPressure pressure;
    // A page's web process that grows past this many MiB is ended (the
    // window reloads its page); none: the engine's own limit, which only
    // frees memory and never ends the process.
    std::optional<std::uint64_t> limit_mib;
};

// The app's choice, for a window that shows one site all day, under a page
// memory limit of `limit_mib` (none: the engine's own limit, and with it the
// engine's own thresholds).
MemoryPolicy day_long_memory_policy(std::optional<std::uint64_t> limit_mib);

}  // namespace shell
