// Semantic Versioning 2.0.0 (https://semver.org): MAJOR.MINOR.PATCH[-pre][+build].
// The manifest compiler checks every version with it at build time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;
    std::string build;

    // No leading zeros in the three numbers or in numeric pre-release identifiers.
    static Result<SemVer> parse(std::string_view text);
    std::string to_string() const;
};

}  // namespace shell
