// What the window's find bar tells the user: its texts, and the count of
// matches in words. The words are the program's; the shell's own are plain.
#pragma once

#include <functional>
#include <string>

namespace shell {

// The most matches the web view counts; past it the bar says "more than".
inline constexpr unsigned kFindMatchLimit = 1000;

struct FindWording {
    std::string placeholder;  // in the empty search field, and its name for screen readers
    std::string previous;     // the step buttons' names for screen readers
    std::string next;
    // The bar's status for a finished count; a count past `limit` means more than it.
    std::function<std::string(unsigned long long count, unsigned limit)> status;
};

// The shell's own wording, in English.
FindWording plain_find_wording();

}  // namespace shell
