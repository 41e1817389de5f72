"""Find in page: Ctrl+F opens the window's find bar, the bar counts the
matches as the user types, Enter and Shift+Enter step through them, Escape
closes it and the keys go to the page again."""

import os

import pytest

from harness import page, russian_keyboard, wait_for, write_settings

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")

# Three matches of the word, in different cases; the page reports where the
# selection (the current match) starts.
PAGE = """<!doctype html><meta charset="utf-8"><title>mail</title>
<p id="text">Письмо пришло. Второе письмо тоже пришло. И третье ПИСЬМО.</p>
<script>
document.addEventListener("keydown", (e) => fetch("/key?" + new URLSearchParams({key: e.key})));
fetch("/ready");
let last = null;
document.addEventListener("selectionchange", () => {
  const s = getSelection();
  if (!s.rangeCount || s.isCollapsed) return;
  const at = s.getRangeAt(0).startOffset;
  if (at !== last) fetch("/selection?" + new URLSearchParams({at: (last = at)}));
});
</script>"""


def find_bar(screen):
    return screen.find(lambda n: n.get_role_name() == "text" and n.get_name() == "Найти на странице",
                       "the find bar's entry")


def status_shows(screen, text):
    return screen.find(lambda n: n.get_role_name() == "label" and n.get_name() == text and
                       "showing" in screen.states(n), f"the find bar to say {text!r}")


@pytest.fixture(autouse=True)
def keyboard():
    with russian_keyboard():
        yield


def test_find_bar_counts_steps_through_and_closes_with_escape(home, server, launch):
    server.routes["/"] = page(PAGE)
    write_settings(home, server.url)
    screen = launch()
    server.wait_request("/ready")

    # Ctrl+F on the Russian layout: the key of F types "а" there.
    screen.key("ctrl+Cyrillic_a")
    entry = find_bar(screen)
    wait_for(lambda: "focused" in screen.states(entry), what="the focus in the find bar")
    screen.type("письмо")
    status_shows(screen, "3 совпадения")
    first = server.wait_request("/selection")[-1]["query"]["at"]

    screen.key("Return")
    server.wait_request("/selection", 2)
    screen.key("Return")
    server.wait_request("/selection", 3)
    screen.key("shift+Return")
    server.wait_request("/selection", 4)
    steps = [r["query"]["at"][0] for r in server.matching("/selection")]
    assert steps[0] == first[0] == "0"
    assert steps[1] != steps[2] and steps[3] == steps[1]  # forward twice, back once

    screen.key("BackSpace")
    screen.type("а")
    status_shows(screen, "Не найдено")

    screen.key("Escape")
    wait_for(lambda: "showing" not in screen.states(entry), what="the find bar to close")
    # The page has the keys again, from the first on; none typed in the bar reached it.
    screen.type("k")
    wait_for(lambda: any(r["query"]["key"] == ["k"] for r in server.matching("/key")), what="the page's key")
    assert [r["query"]["key"][0] for r in server.matching("/key")] == ["Control", "а", "k"]
