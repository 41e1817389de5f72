// What the find bar says about a count of matches, in Russian.
#include "app/find_wording.h"

#include <gtest/gtest.h>

namespace {

TEST(FindInPage, CountsReadAsRussianSaysThem) {
    struct Case {
        unsigned long long count;
        const char* text;
    } cases[] = {
        {0, "Не найдено"},
        {1, "1 совпадение"},
        {2, "2 совпадения"},
        {3, "3 совпадения"},
        {4, "4 совпадения"},
        {5, "5 совпадений"},
        {11, "11 совпадений"},  // 11 to 14 take the many form whatever their last digit
        {12, "12 совпадений"},
        {14, "14 совпадений"},
        {20, "20 совпадений"},
        {21, "21 совпадение"},
        {22, "22 совпадения"},
        {101, "101 совпадение"},
        {111, "111 совпадений"},
        {112, "112 совпадений"},
        {1000, "1000 совпадений"},
        {1001, "Больше 1000 совпадений"},  // the web view stops counting at the limit
        {~0ull, "Больше 1000 совпадений"},
    };
    for (const auto& c : cases) EXPECT_EQ(velmora::find_status(c.count), c.text) << c.count;
}

TEST(FindInPage, PastALimitTheNumberTakesTheGenitive) {
    EXPECT_EQ(velmora::find_status(22, 21), "Больше 21 совпадения");
    EXPECT_EQ(velmora::find_status(23, 22), "Больше 22 совпадений");
    // The bar is given the same words.
    EXPECT_EQ(velmora::find_wording().status(22, 21), "Больше 21 совпадения");
    EXPECT_EQ(velmora::find_wording().placeholder, "Найти на странице");
}

}  // namespace
