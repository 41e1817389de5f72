"""The settings file as something else than the app wrote: whatever stands at
desktop.json, the window comes up on the first-start form with the app's
memory flat, and saving never writes through a link planted beside it."""

import os
import threading
from contextlib import contextmanager

import pytest

from harness import Screen

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")

ASKING = "Введите адрес сервера, чтобы начать."
BIG_FILE = 500 * 1024 * 1024
# Far below the 500 MB file, far above what the app needs to show its window.
MEMORY_CEILING_KIB = 300 * 1024


def peak_memory_kib(pid):
    """VmHWM: the most resident memory the process has had so far."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


@contextmanager
def memory_watched(app):
    """Ends the app as soon as its peak memory passes the ceiling, so that a
    reader taking in an endless file fails the test instead of exhausting the
    machine. Gives the list of peaks seen."""
    peaks, done = [], threading.Event()

    def watch():
        while not done.wait(0.02) and app.proc.poll() is None:
            try:
                peaks.append(peak_memory_kib(app.proc.pid))
            except OSError:
                return
            if peaks[-1] > MEMORY_CEILING_KIB:
                app.kill()
                return

    watcher = threading.Thread(target=watch, daemon=True)
    watcher.start()
    try:
        yield peaks
    finally:
        done.set()
        watcher.join()
        if peaks and max(peaks) > MEMORY_CEILING_KIB:
            raise AssertionError(f"the app was ended at a peak memory of {max(peaks)} KiB")


def fifo(path):
    os.mkfifo(path)


def link_to_dev_zero(path):
    path.symlink_to("/dev/zero")


def sparse_500mb(path):
    with open(path, "wb") as f:
        f.truncate(BIG_FILE)


@pytest.mark.parametrize("make", [fifo, link_to_dev_zero, sparse_500mb])
def test_a_settings_file_that_is_no_small_regular_file_gives_the_first_start_form(home, launch, make):
    home.settings_file.parent.mkdir(parents=True)
    make(home.settings_file)
    app = launch.app()
    with memory_watched(app) as peaks:
        screen = Screen(app)
        screen.wait_text("status", ASKING)
        assert screen.text("serverUrl") == ""
    peaks.append(peak_memory_kib(app.proc.pid))
    assert max(peaks) < MEMORY_CEILING_KIB, f"peak memory {max(peaks)} KiB"


def test_saving_leaves_a_link_at_the_old_temporary_name_and_its_target_alone(home, server, launch):
    target = home.root / "precious.txt"
    target.write_text("not the settings")
    home.settings_file.parent.mkdir(parents=True)
    old_temporary = home.settings_file.with_name("desktop.json.tmp")
    old_temporary.symlink_to(target)

    screen = launch()
    screen.wait_text("status", ASKING)
    screen.wait_focused("serverUrl")
    screen.type(server.url)
    screen.key("Return")
    server.wait_request("/")
    screen.app.close()

    assert target.read_text() == "not the settings"
    assert os.readlink(old_temporary) == str(target)
    assert not home.settings_file.is_symlink()
    assert home.settings_file.read_text() == '{\n  "server_url": "' + server.url + '"\n}'
    assert sorted(p.name for p in home.settings_file.parent.iterdir()) == ["desktop.json", "desktop.json.tmp"]
