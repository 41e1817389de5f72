/*
 * Prepares the provider ordering for the engine's spelling broker and switches spell checking on.
 * ProviderOrdering writes the ordering into a folder of the app's own and points the Enchant
 * variable there; apply() makes the engine create its broker and then puts the variable back. The
 * object must therefore exist before the broker does, and apply() must come before anything that
 * needs the user's own value. check_spelling() sets the languages on a context.
 */
#include "shell/gtk/spelling.h"

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "shell/gtk/desktop_open.h"
#include "shell/spelling.h"

namespace shell::gtk {

namespace {

constexpr const char* kConfigVariable = "ENCHANT_CONFIG_DIR";
// Where the distribution keeps the spelling dictionaries.
constexpr const char* kDictionaryDir = "/usr/share/hunspell";
// More than any ordering a person writes: a larger file is not read.
constexpr gsize kLongestOrdering = 64 * 1024;

// The user's own ordering file, where Enchant would read it.
std::string users_ordering() {
    const char* dir = g_getenv(kConfigVariable);
    // A variable that is set but empty counts as unset. With "/x" the file is
    // "/x/enchant.ordering"; with "" it is "enchant/enchant.ordering" in the user's configuration
    // folder.
    const std::filesystem::path file = dir != nullptr && *dir != '\0'
                                           ? std::filesystem::path(dir) / "enchant.ordering"
                                           : std::filesystem::path(g_get_user_config_dir()) / "enchant" / "enchant.ordering";
    std::error_code error;
    // When the size cannot be read, file_size gives the largest value of its type, which is over
    // the limit, so the file is skipped like one that is too long.
    if (!std::filesystem::is_regular_file(file, error) || std::filesystem::file_size(file, error) > kLongestOrdering)
        return {};
    gchar* text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(file.c_str(), &text, &length, nullptr)) return {};
    std::string contents(text, length);
    g_free(text);
    return contents;
}

}  // namespace

ProviderOrdering::ProviderOrdering(const std::filesystem::path& dir, const std::vector<std::string>& languages) {
    const std::string ordering = preferred_provider_ordering(languages, users_ordering());
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    // On a failure here or in the write below set_ stays false: the environment is untouched and
    // restore() has nothing to do.
    if (error) return;
    const std::filesystem::path file = dir / "enchant.ordering";
    gchar* old = nullptr;
    gsize old_length = 0;
    // The file is written only when its contents differ. After a failed read `old` is still null,
    // which the && keeps from the comparison and g_free accepts.
    const bool same = g_file_get_contents(file.c_str(), &old, &old_length, nullptr) &&
                      std::string_view(old, old_length) == ordering;
    g_free(old);
    if (!same && !g_file_set_contents(file.c_str(), ordering.data(), static_cast<gssize>(ordering.size()), nullptr))
        return;
    // Copied before g_setenv replaces the value, since the pointer from g_getenv may not survive
    // that. No value at all leaves before_ empty, and restore() then unsets the variable.
    if (const char* value = g_getenv(kConfigVariable)) before_ = value;
    keep_for_programs(kConfigVariable);
    // Early, before the toolkit starts: little else reads the environment yet.
    g_setenv(kConfigVariable, dir.c_str(), TRUE);
    set_ = true;
}

void ProviderOrdering::apply(WebKitWebContext* context) {
    // Asking for the languages makes the engine's broker, and loads no dictionary.
    webkit_web_context_get_spell_checking_languages(context);
    restore();
}

void ProviderOrdering::restore() {
    // Both apply() and the destructor come here. The flag lets only the first call act, so the
    // second cannot undo a later change to the variable.
    if (!set_) return;
    set_ = false;
    if (before_) {
        g_setenv(kConfigVariable, before_->c_str(), TRUE);
    } else {
        g_unsetenv(kConfigVariable);
    }
}

std::vector<std::string> locale_names() {
    std::vector<std::string> names;
    // GLib ends the list with a null and includes the default locale "C", so the result is not
    // empty.
    for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) names.emplace_back(*name);
    return names;
}

std::vector<std::string> installed_languages() { return installed_dictionaries(kDictionaryDir); }

void check_spelling(WebKitWebContext* context, const std::vector<std::string>& languages) {
    // Without languages the context keeps the settings it has, and checking is not turned on here.
    if (languages.empty()) return;
    std::vector<const gchar*> tags;
    // The tags only point into `languages`, and WebKit expects a null after the last one.
    for (const std::string& tag : languages) tags.push_back(tag.c_str());
    tags.push_back(nullptr);
    webkit_web_context_set_spell_checking_languages(context, tags.data());
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace shell::gtk
