"""Downloads the user can watch, stop, and not lose by quitting: a notice with
the file's name, a progress bar and "Отменить" from the first bytes on, the
question before quitting mid-way, nothing left on disk by a cancel, a quit
or a kill, the progress on the launcher entry (session bus), and a page held
to one download per input of the user.

The stand-in server sends its files slowly (1 MB/s), as a far server would."""

import os
import threading
import time

import pytest

from harness import page, stage, wait_for, write_settings
from test_quitting import quit_from_menu

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")

MB = 1_000_000
RATE = 1 * MB  # bytes a second
SIZE = 5 * MB


class SlowFile:
    """A route that sends `size` bytes at RATE, with its length announced, and
    notes how far it came and whether the app hung up."""

    def __init__(self, name, size=SIZE):
        self.name, self.size = name, size
        self.sent = 0
        self.closed = threading.Event()  # the app hung up mid-way
        self.done = threading.Event()

    def __call__(self, handler, record):
        handler.send_response(200)
        handler.send_header("Content-Type", "application/zip")
        handler.send_header("Content-Disposition", f'attachment; filename="{self.name}"')
        handler.send_header("Content-Length", str(self.size))
        handler.end_headers()
        step = RATE // 20
        try:
            while self.sent < self.size:
                if self.sent:
                    time.sleep(0.05)
                n = min(step, self.size - self.sent)
                handler.wfile.write(b"\0" * n)
                handler.wfile.flush()
                self.sent += n
            # Done as the last bytes leave: the app may tell of the saved file at once.
            self.done.set()
        except (BrokenPipeError, ConnectionResetError):
            self.closed.set()
        handler.close_connection = True
        return None

    def wait_share(self, share):
        wait_for(lambda: self.sent >= share * self.size, what=f"{share:.0%} of {self.name} to be sent")


def mail_page(body=""):
    """The server's page with `body` in it, which tells the server once it is there."""
    return page(f"<!doctype html><title>mail</title>{body}<script>fetch('/ready')</script>")


def starts_download(path):
    return mail_page(f"<script>location.href = {path!r}</script>")


def node_named(screen, role, text_part, timeout=20.0):
    return screen.find(lambda n: n.get_role_name() == role and text_part in n.get_name(),
                       f"a {role} saying {text_part!r}", timeout=timeout)


def has_node(screen, role, text_part):
    return screen.read(lambda: any(n.get_role_name() == role and text_part in (n.get_name() or "")
                                   for n in screen.nodes()))


def listing(home):
    return sorted(str(p.relative_to(home.downloads)) for p in home.downloads.rglob("*"))


class LauncherWatch:
    """Every Update signal of the launcher entry interface on the session bus."""

    def __init__(self):
        import gi
        gi.require_version("Gio", "2.0")
        from gi.repository import Gio, GLib
        self.updates = []
        ready = threading.Event()

        def run():
            context = GLib.MainContext()
            context.push_thread_default()
            bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
            bus.signal_subscribe(None, "com.canonical.Unity.LauncherEntry", "Update", None, None,
                                 Gio.DBusSignalFlags.NONE,
                                 lambda *args: self.updates.append(args[5].unpack()), )
            self.loop = GLib.MainLoop(context)
            ready.set()
            self.loop.run()

        self.thread = threading.Thread(target=run, daemon=True)
        self.thread.start()
        ready.wait(10)

    def ours(self):
        return [props for uri, props in list(self.updates) if uri == "application://ru.velmora.desktop.desktop"]

    def stop(self):
        self.loop.quit()


@pytest.fixture
def watch():
    w = LauncherWatch()
    yield w
    w.stop()


def test_a_download_shows_at_once_grows_ends_offering_to_open_it_and_shows_on_the_launcher(home, server, watch,
                                                                                            launch):
    archive = SlowFile("archive.zip")
    server.routes["/"] = starts_download("/files/archive.zip")
    server.routes["/files/archive.zip"] = archive
    write_settings(home, server.url)
    screen = launch()
    wait_for(lambda: archive.sent > 0, what="the download to start")
    started = time.monotonic()
    node_named(screen, "label", "«archive.zip»", timeout=5)
    bar = node_named(screen, "progress bar", " из 5 МБ", timeout=5)
    node_named(screen, "push button", "Отменить", timeout=5)
    shown_after = time.monotonic() - started
    first = bar.get_name()
    stage("1-started")

    time.sleep(2.5)
    later = node_named(screen, "progress bar", " из 5 МБ").get_name()
    assert float(later.split()[0].replace(",", ".")) > float(first.split()[0].replace(",", "."))
    stage("2-later")

    saved = node_named(screen, "label", "сохранён", timeout=30)
    assert saved.get_name() == "Файл «archive.zip» сохранён в папке загрузок."
    node_named(screen, "push button", "Открыть")
    node_named(screen, "push button", "Показать в папке")
    assert not has_node(screen, "progress bar", "МБ")
    assert listing(home) == ["archive.zip"] and (home.downloads / "archive.zip").stat().st_size == SIZE
    stage("3-saved")

    # The launcher: rising while it ran, hidden after.
    wait_for(lambda: watch.ours() and not watch.ours()[-1]["progress-visible"], what="the progress to be hidden")
    running = [u["progress"] for u in watch.ours() if u["progress-visible"]]
    assert len(running) >= 3 and running == sorted(running) and running[-1] > 0.5, running
    print(f"notice shown {shown_after:.2f} s after the first bytes; launcher updates {len(watch.ours())}")


def test_cancel_mid_way_hangs_up_and_leaves_nothing_behind(home, server, launch):
    archive = SlowFile("archive.zip")
    server.routes["/"] = starts_download("/files/archive.zip")
    server.routes["/files/archive.zip"] = archive
    write_settings(home, server.url)
    screen = launch()
    cancel = node_named(screen, "push button", "Отменить")
    archive.wait_share(0.3)
    assert set(listing(home)) == {"archive.zip", "archive.zip.wkdownload"}
    screen.click(cancel)
    told = node_named(screen, "label", "отменена")
    assert told.get_name() == "Файл «archive.zip» не скачан: загрузка отменена."
    stage("4-cancelled")
    assert archive.closed.wait(10), "the server's connection stayed open"
    wait_for(lambda: listing(home) == [], what="the files to go")
    assert not archive.done.is_set()


def test_quitting_mid_way_asks_staying_finishes_and_quitting_leaves_nothing(home, server, launch):
    first, second = SlowFile("archive.zip", 3 * MB), SlowFile("second.zip", 3 * MB)
    server.routes["/"] = mail_page("""<button id="again" style="width: 300px; height: 100px"
        onclick="location.href = '/files/second.zip'">again</button>
        <script>location.href = '/files/archive.zip'</script>""")
    server.routes["/files/archive.zip"] = first
    server.routes["/files/second.zip"] = second
    write_settings(home, server.url)
    screen = launch()
    app = screen.app
    node_named(screen, "push button", "Отменить")
    first.wait_share(0.3)
    quit_from_menu(app)
    question = node_named(screen, "label", "Прервать её и выйти?")
    text = question.get_name()
    assert text.startswith("Идёт загрузка «archive.zip» (") and text.endswith(" из 3 МБ). Прервать её и выйти?"), text
    stage("5-question")
    node_named(screen, "push button", "Выйти")
    screen.click(node_named(screen, "push button", "Не выходить"))
    node_named(screen, "label", "Файл «archive.zip» сохранён", timeout=30)
    assert first.done.is_set() and app.proc.poll() is None

    screen.press("again")
    node_named(screen, "label", "«second.zip»")
    second.wait_share(0.3)
    quit_from_menu(app)
    screen.click(node_named(screen, "push button", "Выйти"))
    assert app.wait() == 0
    assert listing(home) == ["archive.zip"]
    assert (home.downloads / "archive.zip").stat().st_size == 3 * MB


def test_a_kill_mid_way_leaves_leftovers_that_the_next_start_removes(home, server, launch):
    archive = SlowFile("archive.zip")
    server.routes["/"] = starts_download("/files/archive.zip")
    server.routes["/files/archive.zip"] = archive
    # The user's own file of that name, elsewhere in the folder.
    (home.downloads / "old").mkdir()
    (home.downloads / "old" / "archive.zip").write_bytes(b"the user's")
    write_settings(home, server.url)
    app = launch().app
    archive.wait_share(0.3)
    app.kill()
    assert set(listing(home)) == {"archive.zip", "archive.zip.wkdownload", "old", "old/archive.zip"}
    assert (home.downloads / "archive.zip").stat().st_size == 0
    app.close()

    server.routes["/"] = mail_page("<p>inbox</p><script>fetch('/again')</script>")
    launch.app()
    server.wait_request("/again")  # the second start shows its page
    assert listing(home) == ["old", "old/archive.zip"]
    assert (home.downloads / "old" / "archive.zip").read_bytes() == b"the user's"


@pytest.mark.parametrize("end", ["cancel", "kill", "finish"])
def test_a_file_named_like_the_engines_partial_file_is_never_touched(home, server, launch, end):
    # The user's file, or one a server planted with an earlier download,
    # under the name the engine would first write "archive.zip" to.
    mine = home.downloads / "archive.zip.wkdownload"
    mine.write_bytes(b"the user's notes\n" * 1000)
    before = mine.read_bytes()
    archive = SlowFile("archive.zip", 2 * MB)
    server.routes["/"] = starts_download("/files/archive.zip")
    server.routes["/files/archive.zip"] = archive
    write_settings(home, server.url)
    screen = launch()
    app = screen.app
    node_named(screen, "label", "«archive (1).zip»")
    archive.wait_share(0.3)
    if end == "cancel":
        screen.click(node_named(screen, "push button", "Отменить"))
        node_named(screen, "label", "отменена")
        wait_for(lambda: listing(home) == ["archive.zip.wkdownload"], what="the download's files to go")
    elif end == "finish":
        node_named(screen, "label", "Файл «archive (1).zip» сохранён", timeout=30)
        assert listing(home) == ["archive (1).zip", "archive.zip.wkdownload"]
    else:
        app.kill()
    app.close()
    if end == "kill":
        server.routes["/"] = mail_page("<p>inbox</p><script>fetch('/again')</script>")
        launch.app()
        server.wait_request("/again")
        assert listing(home) == ["archive.zip.wkdownload"]
    assert mine.read_bytes() == before


def small_file(name):
    return lambda h, r: (200, {"Content-Type": "application/octet-stream",
                               "Content-Disposition": f'attachment; filename="{name}"'}, b"x" * 10_000)


FRAMES = """<button id="more" style="width: 300px; height: 100px" onclick="frames_for('click', 3)">more</button>
<script>
function frames_for(tag, count) {
  for (let i = 0; i < count; i++) {
    const frame = document.createElement("iframe");
    frame.style.display = "none";
    frame.src = `/files/${tag}-${i}.bin`;
    document.body.appendChild(frame);
  }
}
frames_for("load", 10);
// The page's own requests, as a webmail polls its server.
setInterval(() => fetch("/ping?" + Date.now()), 200);
</script>"""


def test_hidden_frames_without_input_save_one_file_and_ask_for_more(home, server, launch):
    server.routes["/"] = mail_page(FRAMES)
    server.routes["/ping"] = lambda h, r: (200, {"Content-Type": "text/plain"}, b"pong")
    for tag, count in (("load", 10), ("click", 3)):
        for i in range(count):
            server.routes[f"/files/{tag}-{i}.bin"] = small_file(f"{tag}-{i}.bin")
    write_settings(home, server.url)
    screen = launch()
    question = node_named(screen, "label", "Сайт хочет скачать несколько файлов")
    assert question.get_name() == "Сайт хочет скачать несколько файлов"
    node_named(screen, "push button", "Разрешить")
    # The held downloads hold no connection: the page's own requests go
    # on reaching the server while the question waits.
    asked = len(server.matching("/ping"))
    server.wait_request("/ping", asked + 5)
    if os.environ.get("VELMORA_MEASURE"):
        time.sleep(3)
        print(f"page requests in 3 s while the question was up: {len(server.matching('/ping')) - asked}")
    assert len(listing(home)) == 1, listing(home)
    assert has_node(screen, "label", "несколько файлов")
    stage("6-more-files")
    screen.click(node_named(screen, "push button", "Запретить"))
    wait_for(lambda: not has_node(screen, "label", "несколько файлов"), what="the question to go")
    # The no holds for all of them.
    server.wait_request("/files/load-9.bin")
    time.sleep(1)
    assert len(listing(home)) == 1, listing(home)
    assert not has_node(screen, "label", "несколько файлов")

    # A click is the user's: its first download goes, more ask again.
    screen.press("more")
    node_named(screen, "label", "Сайт хочет скачать несколько файлов")
    wait_for(lambda: len(listing(home)) == 2, what="the click's download")
    screen.click(node_named(screen, "push button", "Разрешить"))
    wait_for(lambda: len(listing(home)) == 4, what="the allowed downloads")
    assert sorted(p for p in listing(home) if p.startswith("click")) == ["click-0.bin", "click-1.bin",
                                                                           "click-2.bin"]
