"""The app among the desktop's other programs: its window carries the class
that the installed desktop entry names, and links that leave the app go to
the user's default browser or mail program (here a recording stand-in
registered in the test's own XDG directories) while the window stays put."""

import configparser
import json
import os
import time

import pytest

from harness import ROOT, click_at, install_opener, opened, page, wait_for, write_settings

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")

HANDLED = ["x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto", "x-scheme-handler/ftp"]


def test_window_class_is_the_desktop_entrys_startup_class(home, launch):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(ROOT / "packaging" / "ru.velmora.desktop.desktop", encoding="utf-8")
    wm_class = entry["Desktop Entry"]["StartupWMClass"]
    app = launch.app()
    # Both parts, so that desktops matching either one find the entry.
    assert app.window().get_wm_class() == (wm_class, wm_class)


def test_new_window_requests_go_to_the_default_handler_and_the_window_stays(home, server, launch):
    log = install_opener(home, HANDLED)
    # Each click follows the next step: a target="_blank" link, window.open(),
    # or a plain link in the page.
    steps = [
        {"how": "link", "url": "https://example.invalid/inbox?id=1#top"},
        {"how": "link", "url": "ftp://127.0.0.1/files/report.txt"},  # not a web or mail address: dropped
        {"how": "open", "url": "mailto:someone@example.invalid?subject=Hi"},
        {"how": "plain", "url": "mailto:other@example.invalid"},  # a mailto link in the page itself
        # The same server under another name is another origin: outside too.
        {"how": "link", "url": server.url.replace("127.0.0.1", "localhost") + "/elsewhere"},
    ]
    html = """<!doctype html><title>mail</title>
<style>html, body { margin: 0; height: 100% } a { position: fixed; inset: 0 }</style>
<a id="link" target="_blank">link</a>
<script>
const steps = STEPS;
const link = document.getElementById("link");
let i = 0;
const show = (step) => { link.href = step.url; link.target = step.how === "plain" ? "" : "_blank"; };
show(steps[0]);
link.addEventListener("click", (event) => {
  if (steps[i].how === "open") { event.preventDefault(); window.open(steps[i].url); }
  fetch("/clicked?i=" + i);
  i += 1;
  if (i < steps.length) setTimeout(() => show(steps[i]), 0);
});
fetch("/ready");
</script>""".replace("STEPS", json.dumps(steps))
    server.routes["/"] = page(html)
    write_settings(home, server.url)

    app = launch.app()
    window = app.window()
    server.wait_request("/ready")
    expected = []
    for i, step in enumerate(steps):
        click_at(window)
        server.wait_request("/clicked", i + 1)
        if not step["url"].startswith("ftp:"):
            expected.append(step["url"])
            wait_for(lambda: len(opened(log)) == len(expected), what=f"the handler to get {step['url']}")
    assert opened(log) == expected

    # No navigation and no second window: the one page saw every click.
    assert [r["query"]["i"] for r in server.matching("/clicked")] == [[str(i)] for i in range(len(steps))]
    assert len(server.matching("/")) == 1 and server.matching("/elsewhere") == []
    assert len(app._windows()) == 1
    assert app.proc.poll() is None


def test_one_click_opens_one_program_however_many_windows_the_page_asks_for(home, server, launch):
    log = install_opener(home, HANDLED)
    html = """<!doctype html><title>mail</title>
<style>html, body { margin: 0; height: 100% } button { position: fixed; inset: 0 }</style>
<button id="flood">open</button>
<script>
document.getElementById("flood").addEventListener("click", () => {
  for (let i = 0; i < 300; i++) window.open("https://example.invalid/" + i);
  fetch("/clicked");
});
// Without a click, nothing may open at all.
setTimeout(() => { window.open("https://example.invalid/unasked"); fetch("/ready"); }, 0);
</script>"""
    server.routes["/"] = page(html)
    write_settings(home, server.url)

    app = launch.app()
    window = app.window()
    server.wait_request("/ready")
    click_at(window)
    server.wait_request("/clicked")
    wait_for(lambda: opened(log), what="the handler to be started")
    time.sleep(2.0)  # room for any further launch to show
    assert opened(log) == ["https://example.invalid/0"]

    click_at(window)  # a new click, a new open
    server.wait_request("/clicked", 2)
    wait_for(lambda: len(opened(log)) == 2, what="the second click's open")
    time.sleep(1.0)
    assert opened(log) == ["https://example.invalid/0", "https://example.invalid/0"]
    # The program gets the user's environment, not what the app set for
    # its own engine (its cache folder).
    assert (home.root / "opened-env.txt").read_text().splitlines() == [str(home.cache)] * 2
