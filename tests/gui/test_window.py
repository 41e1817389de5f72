"""The real window: geometry, title, icon, closing, fatal start, web data."""

import os
import subprocess
import time

import pytest

from harness import BINARY, page, wait_for, write_settings
from Xlib import Xatom

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")


@pytest.mark.parametrize("args", [(), ("--help", "https://example.invalid", "-v")])
def test_window_opens_centred_with_its_size_limits_and_icon(home, launch, args):
    app = launch.app(args=args)
    win = app.window()
    assert app.title(win) == "velmora"
    geo = wait_for(lambda: (g := app.geometry(win)) and g["width"] == 1180 and g, what="1180 px width")
    assert (geo["width"], geo["height"]) == (1180, 800)
    screen_w, screen_h = app.screen_size()
    assert abs(geo["x"] - (screen_w - 1180) // 2) <= 1
    assert abs(geo["y"] - (screen_h - 800) // 2) <= 1

    hints = win.get_wm_normal_hints()
    assert (hints.min_width, hints.min_height) == (900, 600)
    assert hints.max_width in (0, None) or hints.max_width >= 10000

    icon = win.get_full_property(app.x.intern_atom("_NET_WM_ICON"), Xatom.CARDINAL)
    assert icon is not None and list(icon.value[:2]) == [32, 32]
    assert len(icon.value) == 2 + 32 * 32

    # The page's own title never replaces the window's.
    time.sleep(1.0)
    assert app.title(win) == "velmora"

    app.close_window(win)
    assert app.wait() == 0
    assert app.stderr == ""


def test_without_a_display_start_up_fails_with_status_101(home):
    env = home.env()
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    proc = subprocess.run([str(BINARY)], env=env, capture_output=True, timeout=60)
    assert proc.returncode == 101
    lines = proc.stderr.decode().strip().splitlines()
    assert lines[-1].startswith("error while running velmora desktop: ")
    assert len(lines[-1]) > len("error while running velmora desktop: ")


def test_cookie_with_an_expiry_survives_a_restart(home, server, launch):
    seen = []

    def root(handler, record):
        seen.append(record["headers"].get("Cookie", ""))
        headers = {"Content-Type": "text/html; charset=utf-8"}
        if len(seen) == 1:
            headers["Set-Cookie"] = "session=kept-1; Path=/; Max-Age=86400; HttpOnly"
        return 200, headers, "<!doctype html><title>mail</title><p>inbox</p>"

    server.routes["/"] = root
    write_settings(home, server.url)

    first = launch.app()
    server.wait_request("/", 1)
    win = first.window()
    # Cookies reach the store on disk asynchronously; give it a moment.
    time.sleep(1.5)
    first.close_window(win)
    assert first.wait() == 0
    first.close()

    launch.app()
    server.wait_request("/", 2)
    assert "session=kept-1" in seen[1]


def test_download_never_overwrites_an_existing_file(home, server, launch):
    payload = b"%PDF-1.4 new report\n" * 50
    server.routes["/"] = page("<!doctype html><script>location.href='/files/report.pdf'</script>")
    server.routes["/files/report.pdf"] = lambda h, r: (
        200, {"Content-Type": "application/pdf", "Content-Disposition": 'attachment; filename="report.pdf"'}, payload)
    existing = home.downloads / "report.pdf"
    existing.write_bytes(b"the user's own file")
    write_settings(home, server.url)

    launch.app()
    server.wait_request("/files/report.pdf")
    saved = home.downloads / "report (1).pdf"
    wait_for(lambda: saved.exists() and saved.read_bytes() == payload, what="the download to complete")
    assert existing.read_bytes() == b"the user's own file"
    assert sorted(p.name for p in home.downloads.iterdir()) == ["report (1).pdf", "report.pdf"]
