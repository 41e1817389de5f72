"""Files dragged from another program (a file manager) onto the saved
server's page: the page's drop handler gets them, names and bytes, as a
browser's page does; a file input under the pointer takes them as if chosen.
Only the files the user dragged: a folder among them is left out, never
opened."""

import base64
import json
import os
import subprocess
import sys
import time
from pathlib import Path

import pytest

from harness import _xdotool, page, wait_for, write_settings

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")

# A drop zone on the left half, a file input on the right half; each tells
# the server what it got, bytes included.
PAGE = """<!doctype html><meta charset="utf-8"><title>compose</title>
<style>body{margin:0;display:flex;height:100vh} #zone,#pick{flex:1} #pick{height:100%}</style>
<div id="zone">drop attachments here</div><input id="pick" type="file" multiple>
<script>
const report = async (path, files, extra) => {
  const list = [];
  for (const f of files) {
    const bytes = new Uint8Array(await f.arrayBuffer());
    let text = ""; for (const b of bytes) text += String.fromCharCode(b);
    list.push({name: f.name, size: f.size, data: btoa(text)});
  }
  fetch(path, {method: "POST", body: JSON.stringify(Object.assign({files: list}, extra))});
};
const zone = document.getElementById("zone");
zone.addEventListener("dragenter", (e) => fetch("/enter?types=" + [...e.dataTransfer.types].join(",")));
zone.addEventListener("dragover", (e) => e.preventDefault());
zone.addEventListener("drop", (e) => {
  e.preventDefault();
  report("/dropped", e.dataTransfer.files, {types: [...e.dataTransfer.types]});
});
document.getElementById("pick").addEventListener("change", (e) => report("/chosen", e.target.files));
fetch("/ready");
</script>"""


def drag(source_xy, target_xy):
    """The user's drag: the button held on the source, the pointer moved over
    the target in steps (XDND needs motion over it), let go there."""
    (sx, sy), (tx, ty) = source_xy, target_xy
    _xdotool("mousemove", str(sx), str(sy), "sleep", "0.3", "mousedown", "1", "sleep", "0.3")
    steps = 12
    for i in range(1, steps + 1):
        _xdotool("mousemove", str(sx + (tx - sx) * i // steps), str(sy + (ty - sy) * i // steps), "sleep", "0.15")
    _xdotool("mousemove", str(tx + 2), str(ty + 2), "sleep", "0.5", "mouseup", "1")


@pytest.fixture
def files(tmp_path):
    """Two files with awkward names and bytes, and a folder with a file in it."""
    note = tmp_path / "Письмо 100% готово.txt"
    note.write_bytes("привет\n".encode())
    blob = tmp_path / "scan #1.bin"
    blob.write_bytes(bytes(range(256)) * 3)
    folder = tmp_path / "folder"
    folder.mkdir()
    (folder / "inside.txt").write_text("not dropped")
    return note, blob, folder


@pytest.fixture
def source(files, launch):
    procs = []

    def start(x, y, *paths):
        proc = subprocess.Popen([sys.executable, str(Path(__file__).with_name("drag_source.py")), str(x), str(y),
                                 *(p.as_uri() for p in paths)], stdout=subprocess.PIPE, text=True)
        procs.append(proc)
        assert proc.stdout.readline().strip() == "ready"
        time.sleep(0.5)  # placed and drawn
        return proc

    yield start
    for proc in procs:
        proc.kill()
        proc.wait()


def dropped(record):
    return [(f["name"], base64.b64decode(f["data"])) for f in json.loads(record["body"])["files"]]


def test_files_from_another_program_reach_the_pages_drop_handler_and_file_input(home, server, launch, files,
                                                                                 source):
    server.routes["/"] = page(PAGE)
    write_settings(home, server.url)
    app = launch.app()
    geo = app.geometry(app.window())
    server.wait_request("/ready")
    note, blob, folder = files
    # Beside the app's window, where the user's file manager would be.
    sx, sy = min(geo["x"] + geo["width"] + 20, 1920 - 170), 100
    source(sx, sy, note, folder, blob, note)
    middle_y = geo["y"] + geo["height"] // 2

    drag((sx + 80, sy + 80), (geo["x"] + geo["width"] // 4, middle_y))
    got = server.wait_request("/dropped")[0]
    # The two files, once each, in the user's order; the folder not at all.
    assert dropped(got) == [(note.name, note.read_bytes()), (blob.name, blob.read_bytes())]
    assert "Files" in json.loads(got["body"])["types"]
    assert "Files" in server.matching("/enter")[-1]["query"]["types"][0].split(",")

    # Onto the file input: it takes them as the user's choice.
    drag((sx + 80, sy + 80), (geo["x"] + geo["width"] * 3 // 4, middle_y))
    chosen = server.wait_request("/chosen")[0]
    assert dropped(chosen) == [(note.name, note.read_bytes()), (blob.name, blob.read_bytes())]
    assert len(server.matching("/dropped")) == 1


def test_a_drag_of_no_file_stays_the_engines_after_one_the_window_took(home, server, launch, files, source):
    """A folder alone is no file the page gets: the window leaves the drag to
    the engine (whose drop carries no file), also right after a drag of files
    that the window took from it."""
    server.routes["/"] = page(PAGE)
    write_settings(home, server.url)
    app = launch.app()
    geo = app.geometry(app.window())
    server.wait_request("/ready")
    note, _, folder = files
    sx = min(geo["x"] + geo["width"] + 20, 1920 - 170)
    source(sx, 100, note)
    source(sx, 400, folder)
    zone = (geo["x"] + geo["width"] // 4, geo["y"] + geo["height"] // 2)

    drag((sx + 80, 180), zone)
    server.wait_request("/dropped")
    drag((sx + 80, 480), zone)
    got = server.wait_request("/dropped", 2)
    assert [dropped(r) for r in got] == [[(note.name, note.read_bytes())], []]
