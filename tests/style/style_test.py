#!/usr/bin/python3
"""Style tests of the connection page in the engine the app ships (WebKitGTK).

Loads ui/index.html from a file:// URL into a WebKitGTK view with a fake
shell API object (answering get_server with null, so the page reaches the
"asking" state), resizes the window to each width under test and reads
computed styles and boxes through script. Needs a display (DISPLAY).

    style_test.py [--ui DIR] [--screenshot FILE]

--screenshot saves the view at 1180 x 800 in the asking state as PNG.
"""

import argparse
import json
import os
import sys
import time

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import Gdk, GLib, Gtk, WebKit2  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_UI = os.path.normpath(os.path.join(HERE, "..", "..", "ui"))

# The shell's API object as the page expects it; nothing is saved.
FAKE_SHELL = """
window.__SHELL__ = {
    invoke(name) {
        return Promise.resolve(null);
    },
};
"""

ASKING = "Введите адрес сервера, чтобы начать."
TIMEOUT = 20.0


class Page:
    def __init__(self, ui_dir):
        manager = WebKit2.UserContentManager()
        manager.add_script(WebKit2.UserScript(
            FAKE_SHELL,
            WebKit2.UserContentInjectedFrames.TOP_FRAME,
            WebKit2.UserScriptInjectionTime.START,
            None, None))
        self.view = WebKit2.WebView.new_with_user_content_manager(manager)
        self.window = Gtk.Window()
        self.window.add(self.view)
        self.window.set_default_size(1180, 800)
        self.window.show_all()

        self.loaded = False
        self.view.connect("load-changed", self._on_load)
        self.view.load_uri(GLib.filename_to_uri(os.path.join(ui_dir, "index.html"), None))
        self._wait(lambda: self.loaded, "the page to load")
        self._wait(lambda: self.js("document.getElementById('status').textContent") == ASKING,
                   "the asking state")

    def _on_load(self, _view, event):
        if event == WebKit2.LoadEvent.FINISHED:
            self.loaded = True

    @staticmethod
    def _wait(condition, what):
        deadline = time.monotonic() + TIMEOUT
        context = GLib.MainContext.default()
        while not condition():
            if time.monotonic() > deadline:
                raise TimeoutError(f"timed out waiting for {what}")
            context.iteration(False) or time.sleep(0.005)

    def js(self, expression):
        """Evaluates an expression in the page; gives its value from JSON."""
        result = {}

        def done(view, task):
            try:
                result["value"] = view.evaluate_javascript_finish(task).to_string()
            except GLib.Error as error:
                result["error"] = error.message

        script = f"JSON.stringify(({expression})) ?? 'null'"
        self.view.evaluate_javascript(script, -1, None, None, None, done)
        self._wait(lambda: result, "a script result")
        if "error" in result:
            raise RuntimeError(f"{expression}: {result['error']}")
        return json.loads(result["value"])

    def resize(self, width, height=800):
        self.window.resize(width, height)
        self._wait(lambda: self.js("[innerWidth, innerHeight]") == [width, height],
                   f"a {width} x {height} viewport")

    def style(self, selector, *properties):
        return self.js(
            f"(() => {{ const s = getComputedStyle(document.querySelector({json.dumps(selector)}));"
            f" return {json.dumps(properties)}.map((p) => s.getPropertyValue(p)); }})()")

    def box(self, selector):
        return self.js(
            f"(() => {{ const r = document.querySelector({json.dumps(selector)}).getBoundingClientRect();"
            " return [r.width, r.height]; })()")

    def screenshot(self, path):
        """Saves what the window shows. Under Xvfb the first frame reaches the
        window close to a second after the load, so this waits a while."""
        # Without a window manager nothing gives the window the focus, and
        # the page draws its focused input only in a focused window.
        self.window.get_window().focus(Gdk.CURRENT_TIME)
        self.view.grab_focus()
        deadline = time.monotonic() + 2.0
        self._wait(lambda: time.monotonic() > deadline, "the page to settle")
        window = self.window.get_window()
        shot = Gdk.pixbuf_get_from_window(window, 0, 0, window.get_width(), window.get_height())
        shot.savev(path, "png", [], [])


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def equal(self, what, actual, expected):
        if actual == expected:
            self.passed += 1
            print(f"ok - {what}")
        else:
            self.failed += 1
            print(f"not ok - {what}: got {actual!r}, expected {expected!r}")


def run(page, check):
    # The column: 24 px free each side up to 767 px, then 720 px wide; from
    # 560 px down 14 px free each side, with the narrow card and footer.
    narrow = {"shell": ["28px", "28px"], "card": ["24px", "20px"], "footer": ["0px", "16px"]}
    wide = {"shell": ["48px", "48px"], "card": ["34px", "24px"], "footer": ["0px", "0px"]}
    for width, column, rules in [(560, 532, narrow), (561, 513, wide), (767, 719, wide),
                                 (768, 720, wide), (1180, 720, wide)]:
        page.resize(width)
        check.equal(f"column width at {width} px", page.box(".shell")[0], column)
        check.equal(f"column padding at {width} px",
                    page.style(".shell", "padding-top", "padding-bottom"), rules["shell"])
        check.equal(f"card padding and radius at {width} px",
                    page.style(".card", "padding-left", "border-top-left-radius"), rules["card"])
        check.equal(f"footer side padding at {width} px",
                    page.style("footer", "padding-top", "padding-left"), rules["footer"])

    # The heading: 30 px up to 600 px, 5vw between, 44 px from 880 px.
    for width, size in [(560, "30px"), (600, "30px"), (700, "35px"), (880, "44px"), (1180, "44px")]:
        page.resize(width)
        check.equal(f"heading size at {width} px", page.style("h1", "font-size"), [size])

    page.resize(1180)

    # A hidden reset button is not displayed although .link sets display: block;
    # shown, it gets the link look.
    check.equal("hidden reset button", page.style("#resetBtn", "display"), ["none"])
    check.equal("hidden reset button takes no space", page.box("#resetBtn"), [0, 0])
    page.js("document.getElementById('resetBtn').hidden = false")
    check.equal("shown reset button",
                page.style("#resetBtn", "display", "text-decoration-line", "font-size", "margin-top"),
                ["block", "underline", "11.5px", "14px"])
    page.js("document.getElementById('resetBtn').hidden = true")

    # The status line: at least 18 px, empty or with one line of 12 px text.
    check.equal("status font", page.style("#status", "font-size", "min-height"), ["12px", "18px"])
    check.equal("one-line status height", page.box("#status")[1], 18)
    page.js("document.getElementById('status').textContent = ''")
    check.equal("empty status height", page.box("#status")[1], 18)

    # The connect button: pointer and full opacity, default and 60 % disabled.
    check.equal("connect button", page.style("#connectBtn", "opacity", "cursor"), ["1", "pointer"])
    page.js("document.getElementById('connectBtn').disabled = true")
    check.equal("disabled connect button", page.style("#connectBtn", "opacity", "cursor"),
                ["0.6", "default"])
    page.js("document.getElementById('connectBtn').disabled = false")

    # The grid overlay stays put and never takes a click.
    check.equal("grid overlay",
                page.js("(() => { const s = getComputedStyle(document.body, '::before');"
                        " return [s.position, s.pointerEvents]; })()"),
                ["fixed", "none"])

    # The status kinds take their colours.
    for kind, colour in [("", "rgb(145, 160, 181)"), ("ok", "rgb(52, 211, 153)"),
                         ("error", "rgb(248, 113, 113)")]:
        page.js(f"document.getElementById('status').className = {json.dumps(('status ' + kind).strip())}")
        check.equal(f"status colour of kind {kind or 'none'}", page.style("#status", "color"), [colour])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ui", default=DEFAULT_UI)
    parser.add_argument("--screenshot")
    args = parser.parse_args()

    if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        print("style tests need a display: run under xvfb-run -a or set DISPLAY", file=sys.stderr)
        return 1
    if not Gtk.init_check(None)[0]:
        print(f"cannot open the display {os.environ.get('DISPLAY')}", file=sys.stderr)
        return 1

    page = Page(os.path.abspath(args.ui))
    if args.screenshot:
        page.resize(1180, 800)
        page.screenshot(args.screenshot)
        print(f"saved {args.screenshot}")
        return 0

    check = Checks()
    run(page, check)
    print(f"{check.passed} passed, {check.failed} failed")
    return 1 if check.failed else 0


if __name__ == "__main__":
    sys.exit(main())
