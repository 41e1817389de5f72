#!/usr/bin/python3
"""Start-up benchmark: the real app with a saved address against a bare
WebKitGTK reference program, both pointing at a local test server.

Runs alternate between the programs (a different one starts each round, so
that drift on a busy machine falls on all alike). Each run gets a fresh
temporary HOME with its own XDG directories. Reported as medians with their
spread (min-max and the interquartile range), and as ratios to the reference
(the bare window; "reference-sandboxed" is the same window with the engine's
web process sandbox on, as the app runs where it can):

- launch -> the server's first request,
- launch -> the page's load event (the served page posts back on `load`),
- memory of the whole process tree after load (the engine's helper processes
  included): Pss and its anonymous part Pss_Anon from /proc/PID/smaps_rollup.

Several builds of the app can be compared in one session (--app LABEL=PATH,
repeated). Targets: the app within 10 % of the reference on both times and
within 5 % on anonymous memory.
"""

import argparse
import http.server
import json
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from benchlib import (ROOT, Environment, Home, Launch, finish, load_average, memory,  # noqa: E402
                      parse_programs, rotations, spread, tree)

TARGETS = {"request_ms": 1.10, "load_ms": 1.10, "anon_kb": 1.05}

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


def start_server(recorder, delay_s=0.0):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            recorder.request(self.path)
            time.sleep(delay_s)  # a slow server: the page answers late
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


# -- one run -----------------------------------------------------------------------

def run_once(kind, command, env, recorder, address, settle, timeout):
    home = Home(env)
    if not kind.startswith("reference"):
        home.save_address(address)
    recorder.reset()
    with Launch(kind, command, home) as run:
        if not recorder.loaded.wait(timeout):
            run.proc.poll()
            raise RuntimeError(f"{kind}: no load event within {timeout} s (exit status {run.proc.returncode})")
        time.sleep(settle)
        run.members = tree(run.proc.pid)
        per_process = [(pid, name, *memory(pid), started) for pid, name, started in run.members]
    start = run.start
    return {
        "request_ms": (recorder.first_request - start) * 1000,
        "load_ms": (recorder.load_time - start) * 1000,
        "first_path": recorder.first_path,
        "pss_kb": sum(p[2] for p in per_process),
        "anon_kb": sum(p[3] for p in per_process),
        "processes": [{"pid": p[0], "name": p[1], "pss_kb": p[2], "anon_kb": p[3], "started_ms": p[4]}
                      for p in per_process],
    }


ROWS = [("launch -> first request", "request_ms", "ms", 1), ("launch -> load event", "load_ms", "ms", 1),
        ("Pss of the process tree", "pss_kb", "MiB", 1024), ("Pss_Anon of the tree", "anon_kb", "MiB", 1024)]


def report(results, runs, settle, base="reference"):
    """Prints one table a figure: each program's median, min-max and
    interquartile range, and each other program's ratio to the base (of the
    medians, and the median of the ratios within each round)."""
    others = [k for k in results if k != base]
    print(f"\n{runs} rounds, memory {settle:g} s after the load event; "
          f"spread as min-max and [first-third quartile]")
    ok = True
    for label, key, unit, scale in ROWS:
        print(f"\n{label} ({unit})")
        ref = spread([r[key] for r in results[base]])
        for kind in [base, *others]:
            med, lo, hi, q1, q3 = spread([r[key] for r in results[kind]])
            line = (f"  {kind:20}{med / scale:9.1f}   {lo / scale:7.1f}-{hi / scale:<7.1f} "
                    f"[{q1 / scale:.1f}-{q3 / scale:.1f}]")
            if kind != base:
                paired = spread([a[key] / r[key] for a, r in zip(results[kind], results[base])])
                ratio = med / ref[0]
                line += f"   x{ratio:.2f} of {base} (per round: x{paired[0]:.2f}, x{paired[1]:.2f}-x{paired[2]:.2f})"
                sandboxed = "reference-sandboxed"
                if not kind.startswith("reference") and sandboxed in results and sandboxed != base:
                    floor = spread([r[key] for r in results[sandboxed]])[0]
                    line += f"; x{med / floor:.2f} of {sandboxed}"
                if key in TARGETS and not kind.startswith("reference"):
                    met = ratio <= TARGETS[key]
                    ok &= met
                    line += f"  target x{TARGETS[key]:.2f} {'met' if met else 'NOT met'}"
            print(line)
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", required=True, action="append",
                        help="the app's executable, as PATH or LABEL=PATH; repeat to compare builds")
    parser.add_argument("--reference", required=True, help="the bare WebKitGTK reference executable")
    parser.add_argument("--reference-never", action="store_true",
                        help="also run the reference with compositing off (reference-never)")
    parser.add_argument("--ratio-to", default="reference", help="the program the ratios refer to (default reference)")
    parser.add_argument("--runs", type=int, default=10, help="rounds (default 10)")
    parser.add_argument("--settle", type=float, default=2.0,
                        help="seconds between the load event and the memory reading (default 2)")
    parser.add_argument("--timeout", type=float, default=30.0, help="seconds to wait for the load event")
    parser.add_argument("--host", default="127.0.0.1",
                        help="the server's host name in the saved address (default 127.0.0.1; try localhost)")
    parser.add_argument("--delay-ms", type=float, default=0.0, help="the server answers each page this late")
    parser.add_argument("--json", help="also write every run's figures to this file")
    parser.add_argument("-v", "--verbose", action="store_true", help="print each run and its processes")
    args = parser.parse_args()

    window = json.loads((ROOT / "manifest" / "velmora.json").read_text())["windows"][0]
    size = [str(int(window["width"])), str(int(window["height"]))]

    recorder = Recorder()
    server = start_server(recorder, args.delay_ms / 1000)
    address = f"http://{args.host}:{server.server_address[1]}"
    commands = {"reference": [args.reference, address + "/?client=desktop", *size]}
    # The app puts its pages in the engine's sandbox where it can, which
    # costs any view its own start: the floor the app is held to as well.
    commands["reference-sandboxed"] = [*commands["reference"], "sandbox"]
    if args.reference_never:
        commands["reference-never"] = [*commands["reference"], "never"]
    for label, path in parse_programs(args.app, "app").items():
        commands[label] = [path]
    labels = list(commands)
    environment = Environment()
    results = {kind: [] for kind in labels}
    print(f"load average at the start: {load_average()}", flush=True)
    try:
        for round_ in range(args.runs):
            for kind in rotations(labels, round_):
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
    finish(results, args.json)
    if args.ratio_to not in results:
        raise SystemExit(f"no program labelled {args.ratio_to}")
    return 0 if report(results, args.runs, args.settle, args.ratio_to) else 1


if __name__ == "__main__":
    sys.exit(main())
