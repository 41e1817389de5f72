"""The unread count on the launcher: the saved server's page title in the
app's own window ("(3) Входящие") reaches the docks as a badge on the session
bus, a rise while the user is in another program flashes the window in the
task bar until the user comes back, and the window keeps its own title.
Pop-outs and other origins count for nothing, and a page that retitles
itself flat out costs a few updates."""

import os
import threading

import pytest
from Xlib import Xutil

from harness import IDENTIFIER, PrivateBus, click_at, focus_window, page, wait_for, write_settings

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")

APP_URI = f"application://{IDENTIFIER}.desktop"


class Dock(PrivateBus):
    """A private session bus with a dock's listener on it."""

    def __init__(self):
        super().__init__("launcher_listener.py")

    def updates(self):
        return [c for c in self.calls if c.get("signal") == "Update"]

    def wait_updates(self, count):
        return wait_for(lambda: len(self.updates()) >= count and self.updates(), what=f"{count} launcher update(s)")


@pytest.fixture
def dock():
    d = Dock()
    yield d
    d.stop()


def badge(update):
    """What a dock shows for one update: the count, or None for no badge."""
    assert update["app_uri"] == APP_URI
    assert update["signature"] == "(sa{sv})"
    props = update["properties"]
    return props["count"] if props["count-visible"] else None


class Titles:
    """The page's title as the test dictates it: the page asks for it again
    and again and puts each answer in document.title."""

    def __init__(self, server, first):
        self.title = first
        self.lock = threading.Lock()
        server.routes["/"] = page("""<!doctype html><meta charset="utf-8">
<title>mail</title>
<script>
async function follow() {
  for (;;) {
    try { document.title = await (await fetch("/title")).text(); } catch (e) {}
    await new Promise((done) => setTimeout(done, 50));
  }
}
follow();
</script>""")
        server.routes["/title"] = self._answer

    def _answer(self, handler, record):
        with self.lock:
            return 200, {"Content-Type": "text/plain; charset=utf-8"}, self.title

    def set(self, server, title):
        """Sets the title and waits until the page has asked for it twice."""
        with self.lock:
            self.title = title
            asked = len(server.matching("/title"))
        server.wait_request("/title", asked + 2)


def urgent(window):
    hints = window.get_wm_hints()
    return bool(hints and hints.flags & Xutil.UrgencyHint)


def test_the_unread_count_goes_to_the_launcher_and_a_rise_flashes_the_window_until_focused(home, server, dock,
                                                                                            launch):
    titles = Titles(server, "Входящие")
    write_settings(home, server.url)
    app = launch.app(bus=dock)
    window = app.window()
    titles.set(server, "Входящие")
    assert dock.updates() == [], "no count, no badge to hide"

    # Another program's window comes over the app's and takes the focus.
    app.cover_screen()

    titles.set(server, "(1) Входящие")
    assert [badge(u) for u in dock.wait_updates(1)] == [1]
    wait_for(lambda: urgent(window), what="the urgency hint")
    titles.set(server, "(12) Входящие")
    assert [badge(u) for u in dock.wait_updates(2)] == [1, 12]
    assert urgent(window)
    assert app.title(window) == "velmora"

    # The user comes back to the app: the flashing stops, the badge stays.
    focus_window(window)
    wait_for(lambda: not urgent(window), what="the urgency hint to be cleared")
    titles.set(server, "Входящие")
    assert [badge(u) for u in dock.wait_updates(3)] == [1, 12, None]
    assert app.title(window) == "velmora"

    # A rise while the user is in the app asks for nothing.
    titles.set(server, "(2) Входящие")
    assert [badge(u) for u in dock.wait_updates(4)] == [1, 12, None, 2]
    assert not urgent(window)
    assert app.title(window) == "velmora"

    # The badge goes with the app.
    app.close_window(window)
    assert app.wait() == 0
    assert [badge(u) for u in dock.wait_updates(5)] == [1, 12, None, 2, None]
    assert len({u["path"] for u in dock.updates()}) == 1


def test_pop_outs_and_frames_of_another_origin_count_for_nothing(home, server, other_server, dock, launch):
    other = other_server  # another port: another origin
    titled = "<!doctype html><title>(99) x</title><script>fetch('/ready?' + location.pathname)</script>"
    titles = Titles(server, "Входящие")
    follow = server.routes["/"]

    def inbox(handler, record):
        # The server's page frames the other origin, and a click opens the
        # server's pop-out, which tries to go on to the other origin (and
        # stays: a pop-out keeps to the saved server's origin).
        status, headers, body = follow(handler, record)
        return status, headers, body + f"""<style>html, body {{ margin: 0; height: 100% }}</style>
<iframe src="{other.url}/frame"></iframe>
<script>document.addEventListener("click", () => window.open("/popup", "_blank", "popup"));</script>"""
    server.routes["/"] = inbox
    server.routes["/popup"] = page(titled + f"""
<script>setTimeout(() => location.href = "{other.url}/away", 300)</script>""")
    other.routes["/frame"] = other.routes["/away"] = page(titled)
    write_settings(home, server.url)
    app = launch.app(bus=dock)
    window = app.window()
    other.wait_request("/ready")
    server.wait_request("/title", 2)
    click_at(window, 590, 600)
    server.wait_request("/ready")
    other.wait_request("/away")
    wait_for(lambda: len(app._windows()) == 2, what="the pop-out, a window of the app")

    titles.set(server, "(2) Входящие")
    assert [badge(u) for u in dock.wait_updates(1)] == [2], "the first news is the app's window's own"


LOOP = """<!doctype html><meta charset="utf-8"><title>Входящие</title>
<script>
// 10,000 titles, each in a task of its own (the web view reports the title a
// task leaves), the count going up and down, ending on 7.
function loop() {
  const start = performance.now();
  const channel = new MessageChannel();
  let n = 0;
  channel.port1.onmessage = () => {
    document.title = `(${1 + n % 50}) Входящие`;
    if (++n < 10000) return channel.port2.postMessage(null);
    document.title = "(7) Входящие";
    fetch("/done?ms=" + Math.round(performance.now() - start));
  };
  channel.port2.postMessage(null);
}
fetch("/go").then(loop);
</script>"""


def test_a_title_loop_sends_a_few_updates_and_ends_on_the_last_count(home, server, dock, launch):
    server.routes["/"] = page(LOOP)
    write_settings(home, server.url)
    app = launch.app(bus=dock)
    window = app.window()
    done = server.wait_request("/done")[0]
    wait_for(lambda: dock.updates() and badge(dock.updates()[-1]) == 7, what="the last count on the launcher")
    seconds = int(done["query"]["ms"][0]) / 1000
    sent = len(dock.updates())
    print(f"{sent} launcher updates for 10,001 titles in {seconds:.2f} s")
    # At most four a second, however slow the machine makes the loop
    # (here a few seconds): a handful, where every title sent would be
    # thousands.
    assert sent <= 30
    # The app is still there for the user: its window answers and closes.
    assert app.title(window) == "velmora"
    app.close_window(window)
    assert app.wait() == 0
