/*
 * Supplies the find bar's default English texts, with a function that words the match count.
 */
#include "shell/find_in_page.h"

namespace shell {

FindWording plain_find_wording() {
    return {"Find in page", "Previous match", "Next match", [](unsigned long long count, unsigned limit) {
                if (count == 0) return std::string("No matches");
                // With a limit of 1000, 1000 reads "1000 matches" and 1001 "More than 1000
                // matches".
                if (count > limit) return "More than " + std::to_string(limit) + " matches";
                return std::to_string(count) + (count == 1 ? " match" : " matches");
            }};
}

}  // namespace shell
