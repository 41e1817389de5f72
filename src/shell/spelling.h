// Which spelling dictionaries the web view's editable fields are checked
// against: the user's languages, as the locale names them, among the
// dictionaries installed; the program's own languages when the locale names
// none of them.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The tags of the dictionaries in `dir` ("ru_RU" for ru_RU.dic beside
// ru_RU.aff), sorted; none when the folder cannot be read.
std::vector<std::string> installed_dictionaries(const std::filesystem::path& dir);

// The dictionaries for the locale's names, in the user's order of
// preference ("ru_RU.UTF-8", "ru_RU", "ru", "C", as the C library's
// environment gives them). A name with a territory takes its own dictionary;
// a bare language takes one of its territories unless the language already
// has one. Empty only when neither these nor the fallback ones are installed.
std::vector<std::string> spelling_languages(std::span<const std::string> locale_names,
                                            std::span<const std::string> installed,
                                            std::span<const std::string> fallback);

// The spelling library's provider ordering (Enchant's "enchant.ordering":
// a "tag:provider,provider" line a language) that the app's process reads
// in place of the user's own file. The program's languages (`tags`, and the
// bare language of each) go through Aspell's compiled word lists first,
// which are mapped rather than parsed: the Russian one loads in a few
// milliseconds instead of a fifth of a second, on the thread that draws the
// window. Hunspell follows where Aspell has no dictionary. The user's own
// lines (`users_ordering`) come last, so they still win for what they name.
std::string preferred_provider_ordering(std::span<const std::string> tags, std::string_view users_ordering);

}  // namespace shell
