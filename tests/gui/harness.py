"""Drives the real velmora desktop window for the window tests.

Each run gets a fresh temporary HOME with its own XDG directories, so tests
never see each other's settings, cookies or downloads. The display comes from
DISPLAY (scripts/test starts a private Xvfb); the accessibility tree needs the
session bus that scripts/test starts as well.
"""

import http.server
import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from pathlib import Path
from urllib.parse import urlsplit, parse_qs

from Xlib import X, Xatom, display as xdisplay, protocol

ROOT = Path(__file__).resolve().parents[2]
BINARY = Path(os.environ.get("VELMORA_BINARY", ROOT / "build" / "ostrevan-desktop"))
IDENTIFIER = "ru.velmora.desktop"


def wait_for(predicate, timeout=20.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


class Home:
    """A throw-away user: HOME and XDG directories under one temporary folder."""

    def __init__(self):
        self.root = Path(tempfile.mkdtemp(prefix="velmora-home-"))
        self.config = self.root / "config"
        self.data = self.root / "data"
        self.cache = self.root / "cache"
        self.downloads = self.root / "Downloads"
        for d in (self.config, self.data, self.cache, self.downloads):
            d.mkdir(parents=True)
        (self.config / "user-dirs.dirs").write_text(f'XDG_DOWNLOAD_DIR="{self.downloads}"\n')

    @property
    def settings_file(self):
        return self.config / IDENTIFIER / "desktop.json"

    def env(self):
        env = dict(os.environ)
        env.update(
            HOME=str(self.root),
            XDG_CONFIG_HOME=str(self.config),
            XDG_DATA_HOME=str(self.data),
            XDG_CACHE_HOME=str(self.cache),
        )
        return env

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


class App:
    """One run of the real executable."""

    def __init__(self, home, args=(), env=None):
        self.home = home
        self.proc = subprocess.Popen(
            [str(BINARY), *args],
            env=env if env is not None else home.env(),
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            start_new_session=True,
        )
        self._display = None

    # -- X11 -----------------------------------------------------------------
    @property
    def x(self):
        if self._display is None:
            self._display = xdisplay.Display()
        return self._display

    def _windows(self):
        root = self.x.screen().root
        found = []
        for w in root.query_tree().children:
            try:
                pid = w.get_full_property(self.x.intern_atom("_NET_WM_PID"), Xatom.CARDINAL)
                attrs = w.get_attributes()
            except Exception:
                continue
            if pid and pid.value[0] == self.proc.pid and attrs.map_state == X.IsViewable:
                found.append(w)
        return found

    def window(self, timeout=30.0):
        """The app's mapped top-level window."""
        return wait_for(lambda: (self._windows() or [None])[0], timeout, what="the app's window")

    def title(self, window):
        prop = window.get_full_property(self.x.intern_atom("_NET_WM_NAME"), self.x.intern_atom("UTF8_STRING"))
        return prop.value.decode() if prop else window.get_wm_name()

    def geometry(self, window):
        g = window.get_geometry()
        pos = window.translate_coords(self.x.screen().root, 0, 0)
        return {"x": -pos.x, "y": -pos.y, "width": g.width, "height": g.height}

    def screen_size(self):
        s = self.x.screen()
        return s.width_in_pixels, s.height_in_pixels

    def close_window(self, window):
        """Asks the window to close, as a window manager's close button does."""
        wm_protocols = self.x.intern_atom("WM_PROTOCOLS")
        wm_delete = self.x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=wm_protocols,
                                             data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event)
        self.x.flush()

    # -- process -------------------------------------------------------------
    def wait(self, timeout=30.0):
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise
        self.stdout, self.stderr = out.decode(errors="replace"), err.decode(errors="replace")
        return self.proc.returncode

    def kill(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()

    def close(self):
        self.kill()
        if self._display is not None:
            self._display.close()
            self._display = None


class Recorder(http.server.ThreadingHTTPServer):
    """A stand-in for the company's mail server on 127.0.0.1 that records every
    request. `routes` maps a path to a function(handler) -> (status, headers, body)."""

    daemon_threads = True

    def __init__(self):
        self.requests = []
        self.routes = {}
        self.lock = threading.Lock()
        super().__init__(("127.0.0.1", 0), _RecordingHandler)
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.server_address[1]}"

    def matching(self, path):
        with self.lock:
            return [r for r in self.requests if r["path"] == path]

    def wait_request(self, path, count=1, timeout=30.0):
        return wait_for(lambda: len(self.matching(path)) >= count and self.matching(path), timeout,
                        what=f"{count} request(s) for {path}")

    def stop(self):
        self.shutdown()
        self.server_close()


class _RecordingHandler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def _handle(self, method):
        parts = urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        record = {"method": method, "path": parts.path, "query": parse_qs(parts.query, keep_blank_values=True),
                  "raw_query": parts.query, "headers": dict(self.headers), "body": body}
        with self.server.lock:
            self.server.requests.append(record)
        route = self.server.routes.get(parts.path)
        if route is None:
            status, headers, payload = 200, {"Content-Type": "text/html; charset=utf-8"}, \
                b"<!doctype html><title>mail</title><h1>mail server</h1>"
        else:
            status, headers, payload = route(self, record)
        if isinstance(payload, str):
            payload = payload.encode()
        self.send_response(status)
        for k, v in headers.items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    def do_GET(self):
        self._handle("GET")

    def do_POST(self):
        self._handle("POST")


def write_settings(home, server_url):
    """Writes a settings file as the app itself does."""
    home.settings_file.parent.mkdir(parents=True, exist_ok=True)
    value = "null" if server_url is None else json.dumps(server_url, ensure_ascii=False)
    home.settings_file.write_text('{\n  "server_url": ' + value + "\n}")
