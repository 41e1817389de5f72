"""Windows that the saved server's pages open: they open inside the app as
secondary windows sharing the session, close by themselves, never hold the
connection page, reach nothing native, and go with the main window. Other
origins still go to the default handler (a recording stand-in in the test's
own XDG directories), and the context menu offers only what works."""

import json
import os
import time
from urllib.parse import unquote

import pytest

from harness import HTML, Screen, click_at, install_opener, opened, page, wait_for, write_settings
from test_attack import ATTACK_PAGE
from test_desktop import HANDLED

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")

# The whole page is one button; each click runs the next step.
OPENER = """<!doctype html><title>inbox</title>
<style>html, body { margin: 0; height: 100% } button { position: fixed; inset: 0 }</style>
<button id="go">go</button>
<script>
const steps = STEPS;
let i = 0, popup = null;
const report = (path, value) => fetch(path + "?v=" + encodeURIComponent(value));
document.getElementById("go").addEventListener("click", () => {
  const step = steps[i++];
  if (step.open) {
    popup = window.open(step.open);
    report("/opened", popup === null ? "null" : "window");
  } else if (step.send) {
    // The opener tries to bring its popup to the connection page.
    popup.location = step.send;
    setTimeout(() => {
      let where;
      try { where = popup.location.href; } catch (e) { where = "blocked: " + e.name; }
      report("/where", where);
    }, 1500);
  }
});
fetch("/ready");
</script>"""

COMPOSE = """<!doctype html><title>compose</title>
<style>html, body { margin: 0; height: 100% } button { position: fixed; inset: 0 }</style>
<button id="close" onclick="window.close()">close</button>
<script>fetch("/opener?v=" + encodeURIComponent(window.opener ? window.opener.location.pathname : "none"));</script>"""


def value(record):
    return unquote(record["raw_query"].split("=", 1)[1])


def by_size(app, width, height):
    return wait_for(lambda: next((w for w in app._windows() if (w.get_geometry().width, w.get_geometry().height)
                                  == (width, height)), None), what=f"a {width}×{height} window")


def test_the_saved_servers_popup_opens_inside_sharing_the_session_and_closes_alone(home, server, launch):
    log = install_opener(home, HANDLED)
    other = server.url.replace("127.0.0.1", "localhost")  # the same server under another origin
    steps = [{"open": "/compose"}, {"send": "app://localhost/index.html"}, {"open": other + "/elsewhere"}]
    server.routes["/"] = page(OPENER.replace("STEPS", json.dumps(steps)),
                              {**HTML, "Set-Cookie": "sid=s3cret; Path=/"})
    server.routes["/compose"] = page(COMPOSE)
    write_settings(home, server.url)

    app = launch.app()
    main = app.window()
    server.wait_request("/ready")
    # The popup covers the middle of the main window: clicks go to its edge.
    click_at(main, 40, 400)
    compose = server.wait_request("/compose")[0]
    assert "sid=s3cret" in compose["headers"].get("Cookie", "")
    assert value(server.wait_request("/opened")[0]) == "window"
    assert value(server.wait_request("/opener")[0]) == "/"
    popup = by_size(app, 960, 720)
    assert len(app._windows()) == 2
    assert app.title(popup) == "velmora"
    # Centred on the main window.
    m, p = app.geometry(main), app.geometry(popup)
    assert abs((m["x"] + m["width"] // 2) - (p["x"] + p["width"] // 2)) <= 1
    assert abs((m["y"] + m["height"] // 2) - (p["y"] + p["height"] // 2)) <= 1
    # One menu bar in the app: the main window's.
    screen = Screen(app)
    bars = screen.read(lambda: [n for n in screen.nodes() if n.get_role_name() == "menu bar"])
    assert len(bars) == 1

    # The opener cannot bring the popup to the connection page.
    click_at(main, 40, 400)
    assert value(server.wait_request("/where")[0]).endswith("/compose")
    assert len(server.matching("/compose")) == 1

    # Another origin goes to the default handler; no window opens.
    click_at(main, 40, 400)
    assert value(server.wait_request("/opened", 2)[1]) == "null"
    wait_for(lambda: opened(log) == [other + "/elsewhere"], what="the handler to get the other origin")
    assert len(app._windows()) == 2

    # window.close() in the popup closes only the popup.
    click_at(popup, 480, 360)
    wait_for(lambda: len(app._windows()) == 1, what="the popup to close")
    assert app._windows()[0].id == main.id
    time.sleep(0.5)
    assert app.proc.poll() is None
    assert opened(log) == [other + "/elsewhere"]


def test_routes_to_the_native_side_from_a_popup_reach_nothing(home, server, launch):
    steps = [{"open": "/attack"}]
    server.routes["/"] = page(OPENER.replace("STEPS", json.dumps(steps)))
    server.routes["/attack"] = page(ATTACK_PAGE.replace("PORT", str(server.server_address[1])))
    server.routes["/report"] = lambda h, r: (200, {"Content-Type": "text/plain"}, "ok")
    write_settings(home, server.url)
    before = home.settings_file.read_bytes()

    app = launch.app()
    main = app.window()
    server.wait_request("/ready")
    click_at(main, 590, 420)
    report = json.loads(server.wait_request("/report", timeout=60)[0]["body"])
    assert report["api"] == "undefined"
    assert report["handler"] == "undefined"
    assert report["answers"] == []
    assert report["frame"] == "undefined" or report["frame"].startswith("blocked")
    assert report["frame_url"] == "about:blank" or report["frame_url"].startswith("blocked")
    assert not any(k.startswith(("api ", "handler ")) for k in report)

    # The race ends where it started: the popup never reaches the
    # connection page (which would load the saved server again).
    time.sleep(2.0)
    assert len(server.matching("/attack")) == 1
    assert len(server.matching("/")) == 1
    assert len(app._windows()) == 2
    assert home.settings_file.read_bytes() == before
    assert not server.matching("/stolen")

    # Closing the main window ends the app, popup and all.
    app.close_window(main)
    assert app.wait() == 0


CONTEXT = """<!doctype html><title>inbox</title>
<style>body { margin: 0 } a { display: block; height: 200px; font-size: 40px }</style>
<a id="inside" href="/message" target="_blank">message</a>
<a id="outside" href="OTHER/news">news</a>
<script>fetch("/ready");</script>"""


def menu_items(screen):
    """The names of the shown context menu's items (separators left out)."""
    def shown():
        items = screen.read(lambda: [n for n in screen.nodes() if n.get_role_name() in ("menu item", "check menu item")
                                     and "showing" in screen.states(n) and (n.get_name() or "")])
        return items or None
    return wait_for(shown, what="the context menu")


def test_the_context_menu_offers_only_what_works(home, server, launch):
    log = install_opener(home, HANDLED)
    other = server.url.replace("127.0.0.1", "localhost")
    server.routes["/"] = page(CONTEXT.replace("OTHER", other))
    server.routes["/message"] = page("<!doctype html><title>message</title><p>message")
    write_settings(home, server.url)

    screen = launch()
    app = screen.app
    main = app.window()
    server.wait_request("/ready")
    menu_bar_items = screen.read(lambda: {n.get_name() for n in screen.nodes() if n.get_role_name() == "menu item"})

    # A link of the saved server: a new window of it opens inside.
    click_at(main, 60, 100, button=3)
    items = [n for n in menu_items(screen) if n.get_name() not in menu_bar_items]
    names = [n.get_name() for n in items]
    assert len(names) == 2, names
    assert not any("Inspect" in n or "Download" in n for n in names), names
    new_window = next(n for n in items if "Window" in n.get_name())
    screen.click(new_window)
    server.wait_request("/message")
    wait_for(lambda: len(app._windows()) == 2, what="the link's secondary window")
    assert opened(log) == []

    # Another origin's link goes to the default handler.
    click_at(main, 60, 300, button=3)
    items = [n for n in menu_items(screen) if n.get_name() not in menu_bar_items]
    screen.click(next(n for n in items if "Window" in n.get_name()))
    wait_for(lambda: opened(log) == [other + "/news"], what="the handler to get the link")
    assert len(app._windows()) == 2
    assert not server.matching("/news")
