#include "shell/gtk/spelling.h"

#include <string>
#include <vector>

#include "shell/spelling.h"

namespace shell::gtk {

void check_spelling(WebKitWebContext* context, const SpellingSetup& setup) {
    std::vector<std::string> names;
    for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) names.emplace_back(*name);
    const std::vector<std::string> languages =
        spelling_languages(names, installed_dictionaries(setup.dictionary_dir), setup.fallback);
    if (languages.empty()) return;
    std::vector<const gchar*> tags;
    for (const std::string& tag : languages) tags.push_back(tag.c_str());
    tags.push_back(nullptr);
    webkit_web_context_set_spell_checking_languages(context, tags.data());
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace shell::gtk
