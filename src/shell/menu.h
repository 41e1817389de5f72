// A platform-neutral application menu: submenus of text items and separators.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/result.h"

namespace shell {

class App;

struct MenuEntry {
    bool separator = false;
    std::string id;
    std::string text;
};

struct Submenu {
    std::string title;
    std::vector<MenuEntry> entries;
};

struct Menu {
    std::vector<Submenu> submenus;
};

class SubmenuBuilder {
public:
    explicit SubmenuBuilder(std::string title) { submenu_.title = std::move(title); }
    SubmenuBuilder& text(std::string id, std::string text) {
        submenu_.entries.push_back({false, std::move(id), std::move(text)});
        return *this;
    }
    SubmenuBuilder& separator() {
        submenu_.entries.push_back({true, {}, {}});
        return *this;
    }
    // Fails on an empty title, an item without an id or text, or an id used twice.
    Result<Submenu> build() const;

private:
    Submenu submenu_;
};

class MenuBuilder {
public:
    MenuBuilder& item(Submenu submenu) {
        menu_.submenus.push_back(std::move(submenu));
        return *this;
    }
    // Fails on an empty menu or an item id used twice across submenus.
    Result<Menu> build() const;

private:
    Menu menu_;
};

struct MenuEvent {
    std::string id;
};

using MenuEventHandler = std::function<void(App&, const MenuEvent&)>;

}  // namespace shell
