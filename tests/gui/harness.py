"""Drives the real velmora desktop window for the window tests.

Each run gets a fresh temporary HOME with its own XDG directories, so tests
never see each other's settings, cookies or downloads. The display comes from
DISPLAY (scripts/test starts a private Xvfb); the accessibility tree needs the
session bus that scripts/test starts as well.
"""

import contextlib
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import textwrap
import threading
import time
import warnings
import zlib
from pathlib import Path
from urllib.parse import urlsplit, parse_qs

import Xlib.error
from Xlib import X, Xatom, display as xdisplay, protocol

ROOT = Path(__file__).resolve().parents[2]
BINARY = Path(os.environ.get("VELMORA_BINARY", ROOT / "build" / "ostrevan-desktop"))
IDENTIFIER = "ru.velmora.desktop"
HTML = {"Content-Type": "text/html; charset=utf-8"}


def wait_for(predicate, timeout=20.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


class AppExited(AssertionError):
    """The app is gone while a test still reads its window."""


def connect_x(attempts=10):
    """A connection to the X server. A server busy with other clients now and
    then drops a new one during its setup ("Display connection closed by
    server"): such a connection is tried again."""
    for attempt in range(attempts):
        try:
            return xdisplay.Display()
        except (Xlib.error.DisplayConnectionError, Xlib.error.ConnectionClosedError):
            if attempt == attempts - 1:
                raise
            time.sleep(0.2)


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
    """One run of the real executable (or of `binary`, a stand-in that runs it)."""

    def __init__(self, home, args=(), env=None, binary=None):
        self.home = home
        self.proc = subprocess.Popen(
            [str(binary or BINARY), *args],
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
            self._display = connect_x()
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

    def window(self, timeout=90.0):
        """The app's mapped top-level window. A first start on a busy machine
        (the engine's processes, the sandbox's trial) may take a while."""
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

    def cover_screen(self):
        """Another program's window over the whole screen, holding the
        keyboard focus (it goes with the test's connection to the display,
        when the app is ended at the latest)."""
        screen = self.x.screen()
        other = screen.root.create_window(0, 0, screen.width_in_pixels, screen.height_in_pixels, 0,
                                          screen.root_depth, background_pixel=screen.black_pixel,
                                          event_mask=X.PropertyChangeMask)
        other.map()
        other.configure(stack_mode=X.Above)
        self.x.sync()
        other.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.x.sync()
        return other

    def close_window(self, window):
        """Asks the window to close, as a window manager's close button does."""
        wm_protocols = self.x.intern_atom("WM_PROTOCOLS")
        wm_delete = self.x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=wm_protocols,
                                             data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event)
        self.x.flush()

    def menu_keys(self, *keys):
        """Chooses a menu item with the keyboard, as a user without a mouse
        does: the pointer into the main window (whose keys it then gets), F10
        to open the menu bar, `keys` to move in it, Return to choose."""
        geo = self.geometry(self.window())
        _xdotool("mousemove", str(geo["x"] + geo["width"] // 2), str(geo["y"] + geo["height"] // 2))
        time.sleep(0.2)
        send_keys("F10", *keys, "Return", delay=150)

    # -- process -------------------------------------------------------------
    def wait(self, timeout=30.0):
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise
        self.stdout, self.stderr = out.decode(errors="replace"), err.decode(errors="replace")
        return self.proc.returncode

    def end(self):
        """Ends the app and keeps all it wrote, in `stdout` and `stderr`."""
        self.close()
        if not hasattr(self, "stderr"):
            out, err = self.proc.communicate()
            self.stdout, self.stderr = out.decode(errors="replace"), err.decode(errors="replace")

    def web_processes(self):
        """The process ids of the app's web processes, where its pages run."""
        return [p for p in descendants(self.proc.pid) if process_name(p).startswith("WebKitWebProces")]

    def check_running(self):
        """Fails the test at once, with the app's output, when the app has
        exited while the test still expects its window."""
        if self.proc.poll() is None:
            return
        if not hasattr(self, "stderr"):
            try:
                out, err = self.proc.communicate(timeout=5)
            except subprocess.TimeoutExpired:  # what it started still holds its output
                self.kill_group()
                out, err = self.proc.communicate()
            self.stdout, self.stderr = out.decode(errors="replace"), err.decode(errors="replace")
        raise AppExited(f"the app exited with status {self.proc.returncode} while the test expected its window\n"
                        f"--- its standard output ---\n{self.stdout}\n--- its standard error ---\n{self.stderr}")

    def kill_group(self):
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def kill(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()

    def close(self):
        # Called from `finally` while a failure is on its way up: the screen
        # as the test left it is the best clue to what went wrong.
        if sys.exc_info()[0] is not None and self.proc.poll() is None:
            save_screenshot("failure")
        self.kill()
        if self._display is not None:
            self._display.close()
            self._display = None


class Launcher:
    """Starts the apps of one test and ends every one of them at its end (the
    `launch` fixture). `launch()` starts the app for the test's home and
    gives its Screen, once its window is there; `launch.app()` gives the App
    at once, for a test that reads no accessibility tree or starts an app
    that never shows a window. Both take:
      home    another profile than the test's own;
      env     the app's whole environment (by default the home's);
      bus     a PrivateBus to be the app's session bus (in place of env);
      args    the app's command line arguments;
      binary  what to run in place of the built executable (a wrapper)."""

    def __init__(self, home):
        self.home = home
        self.apps = []

    def app(self, home=None, env=None, bus=None, args=(), binary=None):
        home = home or self.home
        if bus is not None:
            assert env is None, "a bus comes with an environment of its own"
            env = bus.app_env(home)
        app = App(home, args, env=env, binary=binary)
        self.apps.append(app)
        return app

    def __call__(self, **how):
        return Screen(self.app(**how))

    def close(self):
        for app in self.apps:
            app.close()


def save_screenshot(label, folder=None):
    """Writes the whole X screen as a PNG in `folder` (by default one under
    the temporary directory, kept after the test) and says where; for
    diagnosing failures, or looking at a test's stages by eye."""
    folder = Path(folder) if folder else Path(tempfile.gettempdir()) / "velmora-gui-failures"
    folder.mkdir(exist_ok=True)
    label = "".join(c if c.isalnum() or c in "-_" else "_" for c in label)[:60]
    path = folder / f"{time.strftime('%H%M%S')}-{os.getpid()}-{label}.png"
    try:
        x = connect_x()
        try:
            root = x.screen().root
            geo = root.get_geometry()
            width, height = geo.width, geo.height
            raw = root.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF).data
        finally:
            x.close()
        # 24-bit visuals come as B, G, R, pad per pixel; PNG wants R, G, B
        # rows, each behind a filter byte.
        rows = bytearray()
        for y in range(height):
            line = raw[y * width * 4:(y + 1) * width * 4]
            rgb = bytearray(width * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
            rows += b"\0" + rgb

        def chunk(kind, data):
            return (len(data).to_bytes(4, "big") + kind + data
                    + zlib.crc32(kind + data).to_bytes(4, "big"))

        header = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes([8, 2, 0, 0, 0])
        path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                         + chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))
    except Exception as error:  # a diagnosis must never hide the real failure
        print(f"screenshot failed: {error}", file=sys.stderr)
        return None
    print(f"screenshot: {path}", file=sys.stderr)
    return path


def stage(name):
    """With VELMORA_SCREENSHOT_DIR set, the screen as a PNG there (to look at
    a test's stages by eye); otherwise nothing, so a run leaves nothing behind."""
    folder = os.environ.get("VELMORA_SCREENSHOT_DIR")
    if folder:
        save_screenshot(name, folder)


class Recorder(http.server.ThreadingHTTPServer):
    """A stand-in for the company's mail server on 127.0.0.1 that records every
    request. `routes` maps a path to a function(handler, record) giving
    (status, headers, body), or None when it wrote its own (broken) answer."""

    daemon_threads = True

    def __init__(self, port=0, tls=None):
        """`tls`: (certificate file, key file) to serve https instead of http."""
        self.requests = []
        self.routes = {}
        self.lock = threading.Lock()
        self.scheme = "https" if tls else "http"
        super().__init__(("127.0.0.1", port), _RecordingHandler)
        if tls:
            import ssl
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*tls)
            self.socket = context.wrap_socket(self.socket, server_side=True)
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    @property
    def url(self):
        return f"{self.scheme}://127.0.0.1:{self.server_address[1]}"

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
            answer = route(self, record)
            if answer is None:
                return
            status, headers, payload = answer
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


def page(html, headers=HTML):
    """A route of a Recorder that answers every request with the page `html`."""
    return lambda handler, record: (200, headers, html)


def install_opener(home, types):
    """Makes a stand-in the user's program for `types` (MIME types such as
    x-scheme-handler/https); gives the file it appends each argument it is
    started with to, a line a start (and, beside it in "opened-env.txt",
    the cache folder it was given, which must be the user's own)."""
    log = home.root / "opened.txt"
    script = home.root / "opener.py"
    script.write_text(textwrap.dedent(f"""\
        import os, sys
        with open({str(log)!r}, "a") as f:
            f.write(" ".join(sys.argv[1:]) + "\\n")
        with open({str(log.with_name("opened-env.txt"))!r}, "a") as f:
            f.write(os.environ.get("XDG_CACHE_HOME", "<unset>") + "\\n")
        """))
    apps = home.data / "applications"
    apps.mkdir(parents=True)
    (apps / "velmora-test-opener.desktop").write_text(textwrap.dedent(f"""\
        [Desktop Entry]
        Type=Application
        Name=Recording opener
        Exec={sys.executable} {script} %u
        MimeType={";".join(types)};
        NoDisplay=true
        """))
    (home.config / "mimeapps.list").write_text(
        "[Default Applications]\n" + "".join(f"{t}=velmora-test-opener.desktop\n" for t in types))
    return log


def opened(log):
    """What the stand-in was started with so far."""
    return log.read_text().splitlines() if log.exists() else []


def free_port():
    """A port on 127.0.0.1 that nothing listens on (until someone takes it)."""
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def descendants(pid):
    """The process ids below `pid` (the web engine's helper processes)."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class PrivateBus:
    """A session bus of the test's own, with a stand-in service (a Python
    script beside this file, run on that bus) that writes one JSON line for
    each thing it sees and reads one JSON command a line; `calls` holds what
    it wrote, in order, once it wrote {"ready": true}. Without a script, the
    bus has no service on it at all."""

    def __init__(self, script, *args):
        self.dir = tempfile.TemporaryDirectory(prefix="velmora-bus-")
        config = Path(self.dir.name) / "bus.conf"
        config.write_text(_BUS_CONFIG)
        # No service directories: nothing on this bus starts but what the test starts.
        self.bus = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, text=True)
        self.address = self.bus.stdout.readline().strip()
        self.calls = []
        self.proc = None
        if script is None:
            return
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
        self.proc = subprocess.Popen([sys.executable, str(Path(__file__).with_name(script)), *args],
                                     env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        wait_for(lambda: {"ready": True} in self.calls, what=f"{script} on the private bus")

    def _read(self):
        for line in self.proc.stdout:
            self.calls.append(json.loads(line))

    def send(self, command):
        self.proc.stdin.write(json.dumps(command) + "\n")
        self.proc.stdin.flush()

    def app_env(self, home):
        """The environment of an app that finds this bus as its session bus.
        The accessibility bus stays the one of the test's own session, where
        `Screen` reads the app's tree; without one, the app goes without."""
        env = home.env()
        env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        accessibility = accessibility_bus()
        if accessibility:
            env["AT_SPI_BUS_ADDRESS"] = accessibility
        else:
            env["NO_AT_BRIDGE"] = "1"
        return env

    def stop(self):
        for proc in filter(None, (self.proc, self.bus)):
            proc.kill()
            proc.wait()
        self.dir.cleanup()


def accessibility_bus():
    """The address of the accessibility bus that belongs to the test's own
    session bus (started on demand, as for any program of the session), or
    None when there is no session bus or no such bus."""
    if os.environ.get("AT_SPI_BUS_ADDRESS"):
        return os.environ["AT_SPI_BUS_ADDRESS"]
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        return None
    from gi.repository import Gio, GLib
    try:
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        answer = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                   GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 10000, None)
    except GLib.Error:
        return None
    return answer.unpack()[0] or None


def c_locale(home):
    """The app's environment under the C locale: GTK's own texts (its
    dialogs') in English, and no language of the user's own for spelling."""
    env = home.env()
    for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES"):
        env.pop(name, None)
    env["LANG"] = "C.UTF-8"
    return env


_russian_locales = None


def russian_locale(home):
    """The app's environment under ru_RU.UTF-8, compiled once per test run
    into a folder of its own (the machine need not have it): the toolkit's
    and the engine's own texts in Russian. Skips the test where the locale's
    sources are missing."""
    global _russian_locales
    if _russian_locales is None:
        folder = Path(tempfile.mkdtemp(prefix="velmora-locales-"))
        built = subprocess.run(["localedef", "-i", "ru_RU", "-f", "UTF-8", str(folder / "ru_RU.UTF-8")],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        import atexit
        atexit.register(shutil.rmtree, folder, True)
        _russian_locales = folder if (folder / "ru_RU.UTF-8").is_dir() and built in (0, 1) else False
    if not _russian_locales:
        import pytest
        pytest.skip("cannot build the ru_RU.UTF-8 locale")
    env = c_locale(home)
    env.update(LANG="ru_RU.UTF-8", LOCPATH=str(_russian_locales))
    return env


def write_settings(home, server_url):
    """Writes a settings file as the app itself does."""
    home.settings_file.parent.mkdir(parents=True, exist_ok=True)
    value = "null" if server_url is None else json.dumps(server_url, ensure_ascii=False)
    home.settings_file.write_text('{\n  "server_url": ' + value + "\n}")


@contextlib.contextmanager
def russian_keyboard():
    """The display's keyboard with a Russian layout beside the US one, as a
    Russian user has it: xdotool then types Cyrillic on the Russian layout's
    keys instead of remapping a key for each letter (which loses letters)."""
    query = subprocess.run(["setxkbmap", "-query"], check=True, capture_output=True, text=True, timeout=30).stdout
    before = next((line.split()[1] for line in query.splitlines() if line.startswith("layout:")), "us")
    subprocess.run(["setxkbmap", "-layout", "us,ru"], check=True, timeout=30)
    try:
        yield
    finally:
        subprocess.run(["setxkbmap", "-layout", before], check=True, timeout=30)


# -- the user's keyboard and mouse (xdotool) -----------------------------------

def _xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=30)


def click_at(window, x=590, y=420, button=1):
    """A click of the user's at (x, y) of `window` (an X window or its id);
    by default in the middle of the main window's page. A real click is a
    user's gesture, which pop-ups and permissions need."""
    _xdotool("mousemove", "--window", str(getattr(window, "id", window)), str(x), str(y), "click", str(button))


def focus_window(window):
    """Gives `window` (an X window or its id) the keyboard focus, as a user
    coming back to it does."""
    _xdotool("windowfocus", "--sync", str(getattr(window, "id", window)))


def send_keys(*keys, delay=None):
    """Presses `keys` (xdotool's names: "Return", "ctrl+a") one after the
    other, `delay` milliseconds apart, wherever the keyboard focus is."""
    _xdotool("key", *(("--delay", str(delay)) if delay is not None else ()), *keys)


def type_into_window(screen, window_id, *items):
    """Types into another window of the app's (a dialog, by its X window id):
    strings as text, ("key", name) as keys; the screen's own window after."""
    main, screen.xid = screen.xid, window_id
    try:
        for item in items:
            if isinstance(item, tuple):
                screen.key(item[1])
            else:
                screen.type(item)
    finally:
        screen.xid = main


def send_text(text, delay=20):
    """Types `text`, a key each `delay` milliseconds, wherever the keyboard focus is."""
    _xdotool("type", "--delay", str(delay), text)


# -- the window as a user sees it: accessibility tree and input ---------------

_atspi = None


def atspi():
    """The AT-SPI client library, set up once per test process. Only tests that
    read the accessibility tree need it (and the session bus with it)."""
    global _atspi
    if _atspi is None:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        Atspi.init()
        _atspi = Atspi
    return _atspi


def _vanished(error):
    """Whether an error of the accessibility bus says that a node went away
    under the reader: its page was replaced, or the web process that held it
    was swapped for another (the app itself may still be there)."""
    try:
        from gi.repository import GLib
    except ImportError:
        return False
    if not isinstance(error, GLib.Error):
        return False
    message = error.message or ""
    if error.domain == "atspi_error" and error.code == 0:  # ATSPI_ERROR_APPLICATION: "no longer exists"
        return True
    # A node's own interface missing means no object at that path any more;
    # another interface missing (Text on a button) is only not there.
    return any(part in message for part in (
        "no longer exists", "nknown object", "No such object", "does not exist", "“org.a11y.atspi.Accessible”",
        "'org.a11y.atspi.Accessible'", "was not provided by any", "ServiceUnknown", "NoReply", "not connected",
        "appears to be hung"))


class TreeChanged(Exception):
    """A node went away while the tree was read: the reading starts again."""


def _children(node):
    try:
        count = node.get_child_count()
    except Exception as e:
        if _vanished(e):
            raise TreeChanged() from e
        return []
    found = []
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception as e:
            if _vanished(e):
                raise TreeChanged() from e
            continue
        if child is not None:
            found.append(child)
    return found


def _walk(node):
    yield node
    for child in _children(node):
        yield from _walk(child)


def _safe(call, default=None):
    """What `call` reads of a node, or `default` where the node does not
    offer it (no text, no document). A node that went away is no default:
    the whole reading starts again (Screen.read)."""
    try:
        return call()
    except TreeChanged:
        raise
    except Exception as e:
        if _vanished(e):
            raise TreeChanged() from e
        return default


_DIALOG_ROLES = ("alert", "dialog", "file chooser", "color chooser")


def shown_dialogs(screen):
    """The app's dialogs on screen, each as (title, label texts, button names)."""
    def read():
        found = []
        for top in _children(screen.root()):
            if _safe(top.get_role_name) not in _DIALOG_ROLES or "showing" not in screen.states(top):
                continue
            labels, buttons = [], []
            for node in _walk(top):
                role, name = _safe(node.get_role_name), _safe(node.get_name) or ""
                if name and role == "label":
                    labels.append(name)
                elif name and role in ("push button", "toggle button"):
                    buttons.append(name)
            found.append((_safe(top.get_name), labels, buttons))
        return found
    return screen.read(read)


def one_dialog(screen, what="the page's dialog"):
    """The only dialog of the app's on screen, once it is there (see shown_dialogs)."""
    return wait_for(lambda: (lambda found: len(found) == 1 and found[0])(shown_dialogs(screen)), what=what)


class Screen:
    """One app's window driven as a user would: the accessibility tree to find
    and read things (the web page's content appears inside the app's own tree,
    under its "document web" node), xdotool for the keyboard and the mouse.

    Every reading of the tree goes through `read`: the page changes under the
    tests' feet, and a node can go away in the middle of a walk."""

    def __init__(self, app):
        self.app = app
        self.Atspi = atspi()
        self.xid = app.window().id

    def read(self, reading, patience=10.0):
        """What `reading` (a function that walks or reads the app's tree)
        gives, read again from the start while nodes go away under it, for
        up to `patience` seconds. The app having exited is no such thing: the
        test fails at once, with the app's output."""
        deadline = time.monotonic() + patience
        while True:
            self.app.check_running()
            try:
                return reading()
            except Exception as e:
                if not isinstance(e, TreeChanged) and not _vanished(e):
                    raise
                self.app.check_running()
                if time.monotonic() > deadline:
                    raise AssertionError(f"the app's accessibility tree kept changing under the test: {e.__cause__ or e}")
                time.sleep(0.05)

    def root(self):
        def find():
            self.app.check_running()
            desktop = self.Atspi.get_desktop(0)
            for node in _children(desktop):
                try:
                    pid = node.get_process_id()
                except Exception:  # another program, gone since the desktop listed it
                    continue
                if pid == self.app.proc.pid:
                    # The page changes under the tests' feet: read it afresh.
                    node.clear_cache()
                    return node
            return None
        return wait_for(lambda: self.read(find), what="the app in the accessibility tree")

    def nodes(self):
        """Every node of the app's tree; to be walked inside `read`."""
        return _walk(self.root())

    def nodes_under(self, node):
        return _walk(node)

    def toplevels(self):
        """The app's windows and dialogs."""
        return self.read(lambda: _children(self.root()))

    def find(self, predicate, what, timeout=20.0):
        """The first node of the app's tree that satisfies `predicate`, once there is one."""
        return wait_for(lambda: self.read(lambda: next((n for n in self.nodes() if _safe(lambda: predicate(n))), None)),
                        timeout, interval=0.1, what=what)

    # -- the page ------------------------------------------------------------
    def element(self, dom_id):
        """The page's element with that id, or None while the page does not show it."""
        def find():
            for node in self.nodes():
                attrs = _safe(node.get_attributes) or {}
                if attrs.get("id") == dom_id:
                    return node
            return None
        return self.read(find)

    def text(self, dom_id):
        def read_text():
            node = self.element(dom_id)
            if node is None:
                return None
            return _safe(lambda: self.Atspi.Text.get_text(node, 0, -1))
        return self.read(read_text)

    def wait_text(self, dom_id, expected, timeout=20.0):
        seen = []

        def check():
            seen.append(self.text(dom_id))
            return seen[-1] == expected
        try:
            wait_for(check, timeout, interval=0.1, what=f"#{dom_id} to read {expected!r}")
        except AssertionError as e:
            raise AssertionError(f"{e}; it reads {seen[-1]!r}") from None

    def states(self, node):
        """The node's states; none for a node that has gone (it shows nothing)."""
        try:
            node.clear_cache()
            states = self.Atspi.StateSet.get_states(node.get_state_set())
        except Exception as e:
            if not _vanished(e):
                raise
            self.app.check_running()
            return set()
        return {s.value_nick for s in states}

    def wait_focused(self, dom_id, timeout=20.0):
        wait_for(lambda: (node := self.element(dom_id)) is not None and "focused" in self.states(node),
                 timeout, interval=0.05, what=f"#{dom_id} to have the keyboard focus")

    def document_uri(self):
        """The address of the document that the web view shows."""
        def find():
            for node in self.nodes():
                if _safe(node.get_role_name) == "document web":
                    with warnings.catch_warnings():
                        # The binding marks the document's call deprecated, naming
                        # the very function it calls as the replacement.
                        warnings.simplefilter("ignore", DeprecationWarning)
                        attrs = _safe(lambda: self.Atspi.Document.get_document_attributes(node)) or {}
                    return attrs.get("URI")
            return None
        return self.read(find)

    def wait_document(self, predicate, timeout=20.0):
        return wait_for(lambda: (uri := self.document_uri()) is not None and predicate(uri) and uri, timeout,
                        interval=0.1, what="the window to show the expected page")

    # -- the menu bar ----------------------------------------------------------
    def menu_bar(self):
        """[(submenu title, [(item text, key binding) or None for a separator])]."""
        def read_bar():
            bar = next((n for n in self.nodes() if n.get_role_name() == "menu bar"), None)
            if bar is None:
                return None
            menus = []
            for submenu in _children(bar):
                entries = []
                for item in _children(submenu):
                    if item.get_role_name() == "separator":
                        entries.append(None)
                    else:
                        entries.append((item.get_name(), self.Atspi.Action.get_key_binding(item, 0)))
                menus.append((submenu.get_name(), entries))
            return menus
        return wait_for(lambda: self.read(read_bar), what="the menu bar")

    def choose_menu(self, title, text):
        """Opens the submenu with the pointer and clicks the item, as a user does.
        (The items' own "click" action works too, but GTK then complains on
        standard error while it looks for the menu to close.)"""
        submenu = self.find(lambda n: n.get_role_name() == "menu" and n.get_name() == title, f"the menu {title!r}")
        item = self.read(lambda: next(n for n in _children(submenu) if _safe(n.get_name) == text))
        self.click(submenu)
        wait_for(lambda: "showing" in self.states(item), what=f"the item {text!r} to be shown")
        self.click(item)

    # -- input ---------------------------------------------------------------
    def click(self, node):
        box = node.get_extents(self.Atspi.CoordType.SCREEN)
        assert box.width > 0 and box.height > 0, "clicking something not on screen"
        self.click_box(box)

    def click_box(self, box, button=1):
        """Clicks the middle of `box`, an extent on the screen (a node's, a character's)."""
        _xdotool("mousemove", "--sync", str(box.x + box.width // 2), str(box.y + box.height // 2),
                 "click", str(button))

    def press(self, dom_id):
        """Clicks the page's element with that id once it is shown."""
        self.click(wait_for(lambda: self.element(dom_id), what=f"#{dom_id} to be shown"))

    def type(self, text):
        focus_window(self.xid)
        send_text(text, delay=10)

    def key(self, *keys):
        focus_window(self.xid)
        send_keys(*keys)
