// How much memory one page's web process may take before the engine ends
// it: a page that leaks all day (a mail page left open holds many) must not
// take the machine's memory with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace shell {

// The machine's memory, in bytes, or none when the system does not say.
// Declared here, answered by the platform's folder (linux/memory.cpp).
std::optional<std::uint64_t> physical_memory_bytes();

// The smaller of 2 GiB and a third of the machine's memory, in MiB (none
// when the machine's memory is unknown: the engine's own rule). `override`
// is the value of VELMORA_TEST_PAGE_MEMORY_MIB, which only the window tests
// set, to see a page ended without filling a machine's memory; it must be a
// whole positive number of MiB, or it is ignored.
std::optional<std::uint64_t> page_memory_limit_mib(std::optional<std::uint64_t> physical_bytes,
                                                   std::optional<std::string_view> override = std::nullopt);

// The same, for this machine and this process's environment.
std::optional<std::uint64_t> page_memory_limit_mib();

}  // namespace shell
