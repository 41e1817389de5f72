// Small helpers the compiler's parts share.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace manifest_compiler {

// A key, a path or a value as messages quote it.
inline std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Runs `f`; anything it throws comes back as a Result error, so no exception
// leaves the compiler's library.
template <class F>
auto guarded(F&& f) -> shell::Result<decltype(f())> {
    try {
        return f();
    } catch (const std::exception& e) {
        return shell::fail(e.what());
    }
}

}  // namespace manifest_compiler
