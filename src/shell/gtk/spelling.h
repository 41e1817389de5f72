// Spell checking of the pages' editable fields.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/spelling.h"

namespace shell::gtk {

// The engine makes one spelling broker for the whole process, which reads
// the provider ordering once, from the user's Enchant folder
// ($ENCHANT_CONFIG_DIR, else ~/.config/enchant), where the user's personal
// word lists lie too. So, from before the toolkit starts until the broker is
// made (as spell checking starts, off the way to the first page), that
// variable names a folder of the app's own holding only the ordering
// (shell::preferred_provider_ordering); once the broker is made it is as it
// was, and the word lists are the user's own. Programs the app starts for
// the user meanwhile get the user's value.
class ProviderOrdering {
public:
    ProviderOrdering(const std::filesystem::path& dir, const std::vector<std::string>& languages);
    ~ProviderOrdering() { restore(); }
    ProviderOrdering(const ProviderOrdering&) = delete;
    ProviderOrdering& operator=(const ProviderOrdering&) = delete;

    // Has the engine make its broker now, with the ordering; the variable
    // is as it was afterwards.
    void apply(WebKitWebContext* context);

private:
    void restore();

    std::optional<std::string> before_;  // the variable's value before; none: unset
    bool set_ = false;
};

// The user's languages as the C library's environment names them, most
// preferred first.
std::vector<std::string> locale_names();

// The languages the distribution has Hunspell dictionaries for.
std::vector<std::string> installed_languages();

// Turns WebKit's spell checker on for every view of `context`, in `languages`.
void check_spelling(WebKitWebContext* context, const std::vector<std::string>& languages);

}  // namespace shell::gtk
