/*
 * Turns locale names and dictionary file names into tags of the form ru_RU and chooses the
 * spelling languages by comparing the two. The order of the installed tags matters, since it
 * settles which territory a bare language gets when its home country has none. The fallback is
 * consulted only when no locale name found a dictionary. Nothing is kept between calls.
 */
#include "shell/spelling.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <string_view>
#include <system_error>

namespace shell {

namespace {


// "ru_RU.UTF-8@latin" -> "ru_RU"; "en-GB" -> "en_GB".
std::string tag_of(std::string_view name) {
    name = name.substr(0, name.find_first_of(".@"));
    std::string tag(name);
    std::replace(tag.begin(), tag.end(), '-', '_');
    return tag;
}

std::string_view language_of(std::string_view tag) { return tag.substr(0, tag.find('_')); }

bool contains(std::span<const std::string> list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::vector<std::string> installed_dictionaries(const std::filesystem::path& dir) {
    std::vector<std::string> found;
    std::error_code error;
    // A folder that cannot be opened gives the end iterator at once; an error midway ends the scan
    // with what was found so far.
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path& file = it->path();
        if (file.extension() != ".dic") continue;
        std::filesystem::path affixes = file;
        affixes.replace_extension(".aff");
        // Separate from `error`, so that a failed look at one .aff file does not end the loop.
        std::error_code missing;
        if (std::filesystem::is_regular_file(affixes, missing)) found.push_back(file.stem().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string preferred_provider_ordering(std::span<const std::string> tags, std::string_view users_ordering) {
    std::vector<std::string> named;
    for (const std::string& tag : tags) {
        // Tags ru_RU and en_US give ru_RU, ru, en_US, en in that order; a bare tag equals its
        // language and is listed once.
        for (std::string_view name : {std::string_view(tag), language_of(tag)})
            if (!name.empty() && !contains(named, name)) named.emplace_back(name);
    }
    std::string ordering;
    for (const std::string& name : named) ordering += name + ":aspell,hunspell,nuspell\n";
    ordering += users_ordering;
    if (!ordering.empty() && ordering.back() != '\n') ordering += '\n';
    return ordering;
}

std::vector<std::string> spelling_languages(std::span<const std::string> locale_names,
                                            std::span<const std::string> installed,
                                            std::span<const std::string> fallback) {
    std::vector<std::string> chosen;
    auto choose = [&](const std::string& tag) {
        if (!contains(chosen, tag)) chosen.push_back(tag);
    };
    auto has_language = [&](std::string_view language) {
        return std::any_of(chosen.begin(), chosen.end(), [&](const std::string& t) { return language_of(t) == language; });
    };
    for (const std::string& name : locale_names) {
        const std::string tag = tag_of(name);
        if (tag.empty() || tag == "C" || tag == "POSIX") continue;
        if (contains(installed, tag)) {
            choose(tag);
            continue;
        }
        // de_AT without its own dictionary chooses nothing here, but a bare de later in the list
        // can still bring de_DE. Once en_GB is chosen, en adds nothing.
        if (tag.find('_') != std::string::npos || has_language(tag)) continue;
        // A bare language: its home country's dictionary first (ru_RU, de_DE, en_US).
        std::string home = tag + "_";
        if (tag == "en") home += "US";
        else std::transform(tag.begin(), tag.end(), std::back_inserter(home), [](unsigned char c) { return std::toupper(c); });
        if (contains(installed, home)) {
            choose(home);
            continue;
        }
        // For sv the guess above is sv_SV, which names no country: the first installed tag of the
        // language is taken instead.
        auto any = std::find_if(installed.begin(), installed.end(),
                                [&](const std::string& t) { return t.size() > tag.size() && language_of(t) == tag; });
        if (any != installed.end()) choose(*any);
    }
    if (chosen.empty()) {
        for (std::string_view tag : fallback)
            if (contains(installed, tag)) chosen.emplace_back(tag);
    }
    return chosen;
}

}  // namespace shell
