/*
 * Supplies the find bar's Russian texts, choosing the noun's form by the last digits of the number
 * shown.
 */
#include "app/find_wording.h"

namespace velmora {

std::string_view russian_plural(unsigned long long count, std::string_view one, std::string_view few,
                                std::string_view many) {
    const unsigned long long last = count % 10;
    const unsigned long long last_two = count % 100;
    // Tested before the last digit: 112 ends in 2, but its last two digits are 12, so it takes
    // many, while 22 takes few.
    if (last_two >= 11 && last_two <= 14) return many;
    if (last == 1) return one;
    if (last >= 2 && last <= 4) return few;
    return many;
}

std::string find_status(unsigned long long count, unsigned limit) {
    if (count == 0) return "Не найдено";
    // Exactly limit matches still give a plain count. Above it the limit is shown instead, and the
    // noun agrees with that number, not with count.
    const bool over = count > limit;
    const unsigned long long shown = over ? limit : count;
    std::string text = over ? "Больше " : "";
    text += std::to_string(shown);
    text += ' ';
    // "Больше 21 совпадения": after "больше" the number takes the genitive.
    if (over) text += russian_plural(shown, "совпадения", "совпадений", "совпадений");
    else text += russian_plural(shown, "совпадение", "совпадения", "совпадений");
    return text;
}

shell::FindWording find_wording() {
    return {"Найти на странице", "Предыдущее совпадение", "Следующее совпадение",
            [](unsigned long long count, unsigned limit) { return find_status(count, limit); }};
}

}  // namespace velmora
