#!/usr/bin/python3
"""Start-up benchmark: the real app with a saved address against a bare
WebKitGTK reference program, both pointing at a local test server.

Runs alternate between the two programs (the order flips every round so that
drift on a busy machine falls on both alike). Each run gets a fresh temporary
HOME with its own XDG directories. Reported as medians:

- launch -> the server's first request,
- launch -> the page's load event (the served page posts back on `load`),
- memory of the whole process tree after load (the engine's helper processes
  included): Pss and its anonymous part Pss_Anon from /proc/PID/smaps_rollup.

Targets: the app within 10 % of the reference on time to the first request
and on anonymous memory.
"""

import argparse
import http.server
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

IDENTIFIER = "ru.velmora.desktop"
ROOT = Path(__file__).resolve().parents[2]
TARGET_RATIO = 1.10

PAGE = b"""<!doctype html>
<html>
<head><meta charset="utf-8"><title>start-up bench</title></head>
<body>
<h1>start-up bench</h1>
<p>The page posts back to the server when its load event fires.</p>
<script>
addEventListener('load', () => {
    fetch('/loaded', { method: 'POST', body: String(performance.now()), keepalive: true });
});
</script>
</body>
</html>
"""


# -- the test server -----------------------------------------------------------

class Recorder:
    """What the server saw during one run, timed on the monotonic clock."""

    def __init__(self):
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.first_request = None
            self.first_path = None
            self.loaded = threading.Event()
            self.load_time = None

    def request(self, path):
        now = time.monotonic()
        with self.lock:
            if self.first_request is None:
                self.first_request, self.first_path = now, path

    def load(self):
        now = time.monotonic()
        with self.lock:
            if self.load_time is None:
                self.load_time = now
                self.loaded.set()


def start_server(recorder):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            recorder.request(self.path)
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(PAGE)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(PAGE)

        def do_POST(self):
            recorder.request(self.path)
            self.rfile.read(int(self.headers.get("Content-Length") or 0))
            if self.path == "/loaded":
                recorder.load()
            self.send_response(204)
            self.end_headers()

        def log_message(self, *args):
            pass

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True

        def handle_error(self, request, client_address):
            pass  # a program killed mid-request, or a load it cancelled itself

    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# -- display and session bus ---------------------------------------------------

class Environment:
    """A display (DISPLAY, or an Xvfb of our own) and a private session bus,
    so that nothing the programs start on the bus outlives the benchmark."""

    def __init__(self):
        self.procs = []
        self.env = dict(os.environ)
        if not self.env.get("DISPLAY"):
            self.env["DISPLAY"] = self._start_xvfb()
        if not self.env.get("DBUS_SESSION_BUS_ADDRESS"):
            self.env["DBUS_SESSION_BUS_ADDRESS"] = self._start_bus()

    def _start_xvfb(self):
        number = 90
        while Path(f"/tmp/.X{number}-lock").exists() or Path(f"/tmp/.X11-unix/X{number}").exists():
            number += 1
        proc = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.procs.append(proc)
        deadline = time.monotonic() + 10
        while not Path(f"/tmp/.X11-unix/X{number}").exists():
            if proc.poll() is not None or time.monotonic() > deadline:
                raise SystemExit("Xvfb did not start")
            time.sleep(0.05)
        return f":{number}"

    def _start_bus(self):
        proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        self.procs.append(proc)
        address = proc.stdout.readline().decode().strip()
        if not address:
            raise SystemExit("dbus-daemon did not start")
        return address

    def close(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()


class Home:
    """A throw-away user: HOME, XDG directories and a runtime directory."""

    def __init__(self, base_env):
        self.root = Path(tempfile.mkdtemp(prefix="velmora-bench-"))
        self.env = dict(base_env)
        dirs = {"XDG_CONFIG_HOME": "config", "XDG_DATA_HOME": "data", "XDG_CACHE_HOME": "cache",
                "XDG_RUNTIME_DIR": "runtime"}
        for var, name in dirs.items():
            path = self.root / name
            path.mkdir(mode=0o700)
            self.env[var] = str(path)
        self.env["HOME"] = str(self.root)

    def save_address(self, address):
        folder = Path(self.env["XDG_CONFIG_HOME"]) / IDENTIFIER
        folder.mkdir()
        (folder / "desktop.json").write_text('{\n  "server_url": "%s"\n}' % address)

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


# -- process trees ---------------------------------------------------------------

def process_table():
    """pid -> (parent pid, command name, start time in clock ticks since boot)
    for every process."""
    table = {}
    for entry in os.scandir("/proc"):
        if not entry.name.isdigit():
            continue
        try:
            stat = Path(entry.path, "stat").read_text()
        except OSError:
            continue
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        table[int(entry.name)] = (int(fields[1]), comm, int(fields[19]))
    return table


def tree(pid):
    """The process and all its descendants, as (pid, name, start in ms after
    the process; the kernel counts in clock ticks, usually 10 ms)."""
    table = process_table()
    children = {}
    for child, (parent, _, _) in table.items():
        children.setdefault(parent, []).append(child)
    found, todo = [], [pid]
    tick_ms = 1000 / os.sysconf("SC_CLK_TCK")
    while todo:
        p = todo.pop()
        if p in table:
            found.append((p, table[p][1], (table[p][2] - table[pid][2]) * tick_ms))
            todo.extend(children.get(p, []))
    return found


def memory(pid):
    """Pss and Pss_Anon in kB of one process, from smaps_rollup."""
    values = {}
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            key, _, rest = line.partition(":")
            if key in ("Pss", "Pss_Anon"):
                values[key] = int(rest.split()[0])
    except (OSError, ValueError):
        pass
    return values.get("Pss", 0), values.get("Pss_Anon", 0)


def alive(pid):
    try:
        state = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return False
    return state[state.rindex(")") + 2] != "Z"


def stop(proc, members):
    """Ends the launched process, its group and every member of its tree seen
    so far (helpers may sit in a session of their own), and waits for them."""
    pids = {proc.pid} | {m[0] for m in members} | {m[0] for m in tree(proc.pid)}
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            pass
        for pid in pids:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            proc.poll()
            if not any(alive(p) for p in pids):
                return
            time.sleep(0.02)
    proc.wait()


# -- one run -----------------------------------------------------------------------

def run_once(kind, command, env, recorder, address, settle, timeout):
    home = Home(env)
    if kind == "app":
        home.save_address(address)
    recorder.reset()
    start = time.monotonic()
    log = home.root / "stderr.log"
    with open(log, "wb") as err:
        proc = subprocess.Popen(command, env=home.env, stdout=subprocess.DEVNULL, stderr=err,
                                start_new_session=True)
    members = []
    try:
        if not recorder.loaded.wait(timeout):
            proc.poll()
            raise RuntimeError(f"{kind}: no load event within {timeout} s (exit status {proc.returncode})")
        time.sleep(settle)
        members = tree(proc.pid)
        per_process = [(pid, name, *memory(pid), started) for pid, name, started in members]
    finally:
        stop(proc, members)
        stderr = log.read_text(errors="replace")
        home.cleanup()
    if proc.returncode is not None and proc.returncode > 0:
        raise RuntimeError(f"{kind} failed with status {proc.returncode}: {stderr}")
    return {
        "request_ms": (recorder.first_request - start) * 1000,
        "load_ms": (recorder.load_time - start) * 1000,
        "first_path": recorder.first_path,
        "pss_kb": sum(p[2] for p in per_process),
        "anon_kb": sum(p[3] for p in per_process),
        "processes": [{"pid": p[0], "name": p[1], "pss_kb": p[2], "anon_kb": p[3], "started_ms": p[4]}
                      for p in per_process],
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", required=True, help="the ostrevan-desktop executable")
    parser.add_argument("--reference", required=True, help="the bare WebKitGTK reference executable")
    parser.add_argument("--runs", type=int, default=10, help="runs of each program (default 10)")
    parser.add_argument("--settle", type=float, default=2.0,
                        help="seconds between the load event and the memory reading (default 2)")
    parser.add_argument("--timeout", type=float, default=30.0, help="seconds to wait for the load event")
    parser.add_argument("--json", help="also write every run's figures to this file")
    parser.add_argument("-v", "--verbose", action="store_true", help="print each run and its processes")
    args = parser.parse_args()

    window = json.loads((ROOT / "manifest" / "velmora.json").read_text())["windows"][0]
    size = [str(int(window["width"])), str(int(window["height"]))]

    recorder = Recorder()
    server = start_server(recorder)
    address = f"http://127.0.0.1:{server.server_address[1]}"
    commands = {
        "reference": [args.reference, address + "/?client=desktop", *size],
        "app": [args.app],
    }
    environment = Environment()
    results = {"reference": [], "app": []}
    try:
        for round_ in range(args.runs):
            order = ("reference", "app") if round_ % 2 == 0 else ("app", "reference")
            for kind in order:
                r = run_once(kind, commands[kind], environment.env, recorder, address, args.settle, args.timeout)
                results[kind].append(r)
                if args.verbose:
                    print(f"{kind:9} #{round_ + 1}: request {r['request_ms']:7.1f} ms  load {r['load_ms']:7.1f} ms  "
                          f"Pss {r['pss_kb'] / 1024:6.1f} MiB  anon {r['anon_kb'] / 1024:6.1f} MiB  "
                          f"first {r['first_path']}", flush=True)
                    for p in r["processes"]:
                        print(f"{'':14}{p['name']:16} Pss {p['pss_kb'] / 1024:6.1f} MiB  "
                              f"anon {p['anon_kb'] / 1024:6.1f} MiB  started +{p['started_ms']:.0f} ms")
    finally:
        environment.close()
        server.shutdown()

    if args.json:
        Path(args.json).write_text(json.dumps(results, indent=2))

    def median(kind, key):
        return statistics.median(r[key] for r in results[kind])

    print(f"\nmedians over {args.runs} runs each (memory {args.settle:g} s after the load event)")
    print(f"{'':26}{'reference':>12}{'app':>12}{'app/ref':>10}")
    rows = [("launch -> first request", "request_ms", "ms", 1), ("launch -> load event", "load_ms", "ms", 1),
            ("Pss of the process tree", "pss_kb", "MiB", 1024), ("Pss_Anon of the tree", "anon_kb", "MiB", 1024)]
    ratios = {}
    for label, key, unit, scale in rows:
        ref, app = median("reference", key), median("app", key)
        ratios[key] = app / ref
        print(f"{label:26}{ref / scale:9.1f} {unit:3}{app / scale:8.1f} {unit:3}{app / ref:9.2f}x")
    print()
    ok = True
    for label, key in (("time to the first request", "request_ms"), ("anonymous memory", "anon_kb")):
        met = ratios[key] <= TARGET_RATIO
        ok &= met
        print(f"target: {label} within 10 % of the reference: {'met' if met else 'NOT met'} "
              f"({(ratios[key] - 1) * 100:+.1f} %)")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
