/*
 * Checks the collected entries at build time, stopping at the first error; a builder hands out a
 * copy and can go on being used.
 */
#include "shell/menu.h"

#include <set>

namespace shell {

namespace {

Result<void> check_entries(const std::vector<MenuEntry>& entries, std::set<std::string>& ids) {
    for (const auto& e : entries) {
        // Separators have an empty id and text, so they must pass before the checks below.
        if (e.separator) continue;
        if (e.id.empty() || e.text.empty()) return fail("menu item needs an id and a text");
        if (!ids.insert(e.id).second) return fail("menu item id used twice: " + e.id);
    }
    return {};
}

}  // namespace

Result<Submenu> SubmenuBuilder::build() const {
    if (submenu_.title.empty()) return fail("submenu needs a title");
    std::set<std::string> ids;
    if (auto r = check_entries(submenu_.entries, ids); !r) return fail(r.error());
    return submenu_;
}

Result<Menu> MenuBuilder::build() const {
    if (menu_.submenus.empty()) return fail("menu needs at least one submenu");
    // One set spans the submenus: "open" in two of them fails here, though each passed its own
    // build.
    std::set<std::string> ids;
    for (const auto& s : menu_.submenus)
        if (auto r = check_entries(s.entries, ids); !r) return fail(r.error());
    return menu_;
}

}  // namespace shell
