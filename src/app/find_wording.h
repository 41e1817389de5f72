// What the window's find bar says, in Russian.
#pragma once

#include <string>
#include <string_view>

#include "shell/find_in_page.h"

namespace velmora {

// The word for `count` things in Russian: the form for 1 (21, 101, …),
// for 2 to 4 (22, 103, …) or for the rest (5 to 20, 111 to 114, …).
std::string_view russian_plural(unsigned long long count, std::string_view one, std::string_view few,
                                std::string_view many);

// The bar's status for a finished count: "Не найдено", "3 совпадения", or,
// past `limit`, "Больше 1000 совпадений".
std::string find_status(unsigned long long count, unsigned limit = shell::kFindMatchLimit);

shell::FindWording find_wording();

}  // namespace velmora
