// Which spelling dictionaries the locale and the installed ones give.
#include "shell/spelling.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Tags = std::vector<std::string>;

TEST(Spelling, TheLocalesLanguagesAmongTheInstalledDictionariesElseRussianAndEnglish) {
    const Tags ru_en = {"en_US", "ru_RU"};
    const Tags many = {"de_AT", "de_CH", "de_DE", "en_AU", "en_GB", "en_US", "ru_RU", "uk_UA"};
    struct Case {
        Tags names;  // as g_get_language_names() gives them
        Tags installed;
        Tags languages;
    } cases[] = {
        {{"C.UTF-8", "C"}, ru_en, {"ru_RU", "en_US"}},
        {{"C"}, ru_en, {"ru_RU", "en_US"}},
        {{"POSIX"}, {"en_US"}, {"en_US"}},  // only what is installed
        {{"ru_RU.UTF-8", "ru_RU", "ru.UTF-8", "ru", "C"}, ru_en, {"ru_RU"}},
        {{"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, ru_en, {"en_US"}},
        // LANGUAGE=ru:en: bare languages take a dictionary of theirs.
        {{"ru", "en", "C"}, ru_en, {"ru_RU", "en_US"}},
        {{"en", "ru", "C"}, many, {"en_US", "ru_RU"}},  // the language's home country first
        {{"de", "C"}, many, {"de_DE"}},
        {{"de", "C"}, {"de_AT", "de_CH"}, {"de_AT"}},
        // A territory without a dictionary gives way to another of its language.
        {{"en_CA.UTF-8", "en_CA", "en.UTF-8", "en", "C"}, ru_en, {"en_US"}},
        {{"en_GB.UTF-8", "en_GB", "en.UTF-8", "en", "C"}, many, {"en_GB"}},
        {{"de_CH.UTF-8@euro", "de_CH", "de", "C"}, many, {"de_CH"}},
        {{"uk_UA.UTF-8", "uk_UA", "uk", "ru_RU", "ru", "C"}, many, {"uk_UA", "ru_RU"}},
        {{"en-US"}, ru_en, {"en_US"}},
        // A locale without an installed dictionary: the program's own languages.
        {{"fr_FR.UTF-8", "fr_FR", "fr", "C"}, ru_en, {"ru_RU", "en_US"}},
        {{"fr_FR.UTF-8", "fr_FR", "fr", "C"}, {"de_DE"}, {}},
        {{}, ru_en, {"ru_RU", "en_US"}},
    };
    const std::vector<std::string> fallback = {"ru_RU", "en_US"};
    for (const auto& c : cases) {
        std::string names;
        for (const auto& n : c.names) names += n + " ";
        EXPECT_EQ(shell::spelling_languages(c.names, c.installed, fallback), c.languages) << names;
    }
}

TEST(Spelling, InstalledDictionariesArePairsOfWordListAndAffixes) {
    char tmpl[] = "/tmp/spelling-XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    for (const char* name : {"ru_RU.dic", "ru_RU.aff", "en_US.dic", "en_US.aff", "de_DE.dic", "README", "fr.aff"})
        std::ofstream(dir / name) << "x";

    EXPECT_EQ(shell::installed_dictionaries(dir), (Tags{"en_US", "ru_RU"}));
    EXPECT_EQ(shell::installed_dictionaries(dir / "missing"), Tags{});
    std::filesystem::remove_all(dir);
}

TEST(Spelling, TheProgramsLanguagesTryAspellFirstAndTheUsersOwnOrderingStillWins) {
    const std::vector<std::string> tags{"ru_RU", "en_US"};
    EXPECT_EQ(shell::preferred_provider_ordering(tags, ""),
              "ru_RU:aspell,hunspell,nuspell\nru:aspell,hunspell,nuspell\n"
              "en_US:aspell,hunspell,nuspell\nen:aspell,hunspell,nuspell\n");
    // Read in order, a later line for the same language replaces an earlier one.
    const std::string ordering = shell::preferred_provider_ordering(tags, "ru_RU:hunspell\nde:nuspell");
    EXPECT_TRUE(ordering.ends_with("\nru_RU:hunspell\nde:nuspell\n")) << ordering;
    EXPECT_EQ(shell::preferred_provider_ordering({}, ""), "");
}

}  // namespace
