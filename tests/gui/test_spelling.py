"""Spelling: under a locale without a language of its own (C.UTF-8) the
editable fields are checked in Russian and English; a misspelt word of
either offers its corrections in the context menu, a right one nothing, nor
a word of the user's own word list. The Russian dictionary is Aspell's
compiled one, which loads at once."""

import os

import pytest

from harness import Screen, c_locale, page, russian_keyboard, wait_for, write_settings

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")

PAGE = """<!doctype html><meta charset="utf-8"><title>compose</title>
<div id="body" contenteditable="true" style="min-height: 5em; font-size: 20px"></div>
<script>document.getElementById("body").focus(); fetch("/ready")</script>"""


def context_menu(screen, node, offset):
    """Right-clicks the character at `offset` of the text in `node`; gives the
    menu's items, then closes it."""
    box = screen.Atspi.Text.get_character_extents(node, offset, screen.Atspi.CoordType.SCREEN)
    screen.click_box(box, button=3)

    def shown():
        return screen.read(lambda: [n.get_name() for top in screen.toplevels() if top.get_role_name() != "frame"
                                    for n in screen.nodes_under(top)
                                    if n.get_role_name().endswith("menu item") and "showing" in screen.states(n)])
    items = wait_for(shown, what="the context menu")
    screen.key("Escape")
    wait_for(lambda: not shown(), what="the context menu to close")
    return items


def test_russian_and_english_misspellings_offer_corrections_under_the_c_locale(home, server, launch):
    server.routes["/"] = page(PAGE)
    write_settings(home, server.url)
    # A word the user added to their own list, in any program that spells.
    (home.config / "enchant").mkdir()
    (home.config / "enchant" / "ru_RU.dic").write_text("Велмора\n")
    app = launch.app(env=c_locale(home))
    with russian_keyboard():
        screen = Screen(app)
        server.wait_request("/ready")
        screen.wait_focused("body")
        words = ["Привет", "спосибо", "recieve", "hello", "Велмора"]
        screen.type(" ".join(words) + " ")
        body = screen.element("body")
        text = wait_for(lambda: (t := screen.Atspi.Text.get_text(body, 0, -1)).split() == words and t,
                        what="the typed text")

        menus = {word: context_menu(screen, body, text.index(word) + 2)
                 for word in words}
    assert "спасибо" in menus["спосибо"] and "Ignore Spelling" in menus["спосибо"]
    assert "receive" in menus["recieve"] and "Ignore Spelling" in menus["recieve"]
    assert "Ignore Spelling" not in menus["Привет"] and "Ignore Spelling" not in menus["hello"]
    assert "Ignore Spelling" not in menus["Велмора"]
    # Aspell's word list is mapped into the app, not Hunspell's parsed.
    maps = open(f"/proc/{app.proc.pid}/maps").read()
    assert "/aspell/ru.rws" in maps, [line for line in maps.splitlines() if "spell" in line]
