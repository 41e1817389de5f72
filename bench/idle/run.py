#!/usr/bin/python3
"""Idle benchmark: what the app costs while nobody touches it, against a bare
WebKitGTK reference program showing the same page.

CPU time of the whole process tree (the program and every descendant: the
engine's web, network and helper processes) is summed from utime + stime in
/proc/PID/stat at two moments after launch (by default 15 s and 30 s) and
given as % of one core over that span. Scenarios:

- first:  a first start: the connection page with its focused address field,
          left alone. The reference shows a copy of the same page files served
          by the bench server, with a stand-in for the shell's bridge that
          answers "no saved address", so it focuses its field the same way.
- save:   a first start where the bench types the stand-in server's address
          into the field and presses Enter; the window then shows the server's
          page (a static page on 127.0.0.1 with a focused login field). The
          reference loads that page directly.
- second: a later start with the address saved; the reference as in save.

Runs alternate between the programs, each with a fresh temporary HOME. The
X server's own CPU over the same span is reported beside the tree's when the
bench started the X server itself (repainting costs there too). Target: at
most 1 % of a core in each scenario.
"""

import argparse
import http.server
import json
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from benchlib import (ROOT, Environment, Home, Launch, cpu_seconds, finish, load_average,  # noqa: E402
                      memory, parse_programs, rotations, spread, tree, tree_cpu)

TARGET_PERCENT = 1.0
SCENARIOS = ("first", "save", "second")

SERVER_PAGE = b"""<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>mail server stand-in</title>
<style>
body { font: 15px sans-serif; margin: 0; background: #f4f6f9; }
form { width: 320px; margin: 120px auto; padding: 24px; background: #fff; border-radius: 8px; }
input { display: block; width: 100%; box-sizing: border-box; margin: 8px 0 16px; padding: 8px; }
</style></head>
<body>
<form>
<label>Login <input name="login" autofocus></label>
<label>Password <input name="password" type="password"></label>
<button type="submit">Sign in</button>
</form>
</body>
</html>
"""

# Stands in for the shell's bridge in the reference's copy of the connection
# page: no saved address, every other call accepted.
BRIDGE_STUB = (b"<script>window.__SHELL__ = { invoke: (name) => Promise.resolve(null) };</script>\n")

UI_TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
            ".css": "text/css; charset=utf-8", ".png": "image/png"}


class Server:
    """The stand-in mail server, and the connection page's files for the
    reference under /connection/."""

    def __init__(self):
        self.lock = threading.Lock()
        self.server_page = threading.Event()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                path = self.path.split("?")[0]
                if path.startswith("/connection/"):
                    name = path[len("/connection/"):] or "index.html"
                    file = ROOT / "ui" / name
                    if "/" in name or not file.is_file():
                        self.send_error(404)
                        return
                    body = file.read_bytes()
                    if name == "index.html":
                        body = body.replace(b'<script src="app.js">', BRIDGE_STUB + b'  <script src="app.js">')
                    ctype = UI_TYPES.get(file.suffix, "application/octet-stream")
                elif path == "/":
                    outer.server_page.set()
                    body, ctype = SERVER_PAGE, "text/html; charset=utf-8"
                else:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", ctype)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        class HTTPServer(http.server.ThreadingHTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address):
                pass

        self.httpd = HTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.address = f"http://127.0.0.1:{self.httpd.server_address[1]}"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def xdotool(env, *args):
    return subprocess.run(["xdotool", *args], env=env, check=True, timeout=30, capture_output=True,
                          text=True).stdout


def type_address(env, pid, address, form_wait):
    """Types the address into the app's focused field and presses Enter, as a
    user does on the first start."""
    deadline = time.monotonic() + 30
    while True:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env, timeout=30,
                               capture_output=True, text=True).stdout.split()
        if found:
            window = found[0]
            break
        if time.monotonic() > deadline:
            raise RuntimeError("the app's window did not appear")
        time.sleep(0.2)
    time.sleep(form_wait)  # the page asks for the saved address, then shows and focuses its form
    xdotool(env, "windowfocus", "--sync", window)
    xdotool(env, "type", "--delay", "10", address)
    xdotool(env, "key", "Return")


def run_once(kind, command, scenario, environment, server, args):
    home = Home(environment.env)
    if scenario == "second" and not kind.startswith("reference"):
        home.save_address(server.address)
    server.server_page.clear()
    with Launch(kind, command, home) as run:
        proc = run.proc
        if scenario == "save" and not kind.startswith("reference"):
            type_address(home.env, proc.pid, server.address, args.form_wait)
            if not server.server_page.wait(20):
                raise RuntimeError(f"{kind}: the server's page was never asked for after the save")
        samples, xvfb = [], []
        for at in args.at:
            time.sleep(max(0.0, run.start + at - time.monotonic()))
            samples.append(tree_cpu(proc.pid))
            if environment.xvfb is not None:
                xvfb.append(cpu_seconds(environment.xvfb.pid)[1])
            if proc.poll() is not None:
                raise RuntimeError(f"{kind} ended early with status {proc.returncode}")
        run.members = tree(proc.pid)
        per_process = {pid: (name, *memory(pid)) for pid, name, _ in run.members}

    span = args.at[1] - args.at[0]
    before, after = samples
    by_name = {}
    for key, (name, seconds) in after.items():
        # A process born between the samples counts whole.
        by_name[name] = by_name.get(name, 0.0) + seconds - before.get(key, (name, 0.0))[1]
    return {
        "cpu_percent": sum(by_name.values()) / span * 100,
        "by_process": {name: s / span * 100 for name, s in by_name.items()},
        "xvfb_percent": (xvfb[1] - xvfb[0]) / span * 100 if xvfb else None,
        "processes": len(after),
        "pss_kb": sum(v[1] for v in per_process.values()),
        "anon_kb": sum(v[2] for v in per_process.values()),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", required=True, action="append",
                        help="the app's executable, as PATH or LABEL=PATH; repeat to compare builds")
    parser.add_argument("--reference", help="the bare WebKitGTK reference executable (left out when not given)")
    parser.add_argument("--reference-never", action="store_true",
                        help="also run the reference with compositing off (reference-never)")
    parser.add_argument("--scenario", action="append", choices=SCENARIOS,
                        help="repeat for several (default: first and save)")
    parser.add_argument("--runs", type=int, default=5, help="runs of each program in each scenario (default 5)")
    parser.add_argument("--at", type=float, nargs=2, default=[15.0, 30.0], metavar=("FROM", "TO"),
                        help="the two sampling moments in seconds after launch (default 15 30)")
    parser.add_argument("--form-wait", type=float, default=2.5,
                        help="seconds between the window's appearance and typing the address (save)")
    parser.add_argument("--json", help="also write every run's figures to this file")
    parser.add_argument("-v", "--verbose", action="store_true", help="print each run")
    args = parser.parse_args()
    scenarios = args.scenario or ["first", "save"]

    window = json.loads((ROOT / "manifest" / "velmora.json").read_text())["windows"][0]
    size = [str(int(window["width"])), str(int(window["height"]))]

    server = Server()
    programs = parse_programs(args.app, "app")
    environment = Environment()
    results = {s: {} for s in scenarios}
    print(f"load average at the start: {load_average()}", flush=True)
    try:
        for scenario in scenarios:
            commands = {label: [path] for label, path in programs.items()}
            if args.reference:
                page = "/connection/index.html" if scenario == "first" else "/?client=desktop"
                commands["reference"] = [args.reference, server.address + page, *size]
                if args.reference_never:
                    commands["reference-never"] = [*commands["reference"], "never"]
            labels = list(commands)
            for label in labels:
                results[scenario][label] = []
            for round_ in range(args.runs):
                for kind in rotations(labels, round_):
                    try:
                        r = run_once(kind, commands[kind], scenario, environment, server, args)
                    except (RuntimeError, subprocess.SubprocessError) as error:
                        # One retry: on a loaded machine a window can be late.
                        print(f"{scenario} {kind} #{round_ + 1}: {error}; once more", flush=True)
                        r = run_once(kind, commands[kind], scenario, environment, server, args)
                    results[scenario][kind].append(r)
                    if args.verbose:
                        parts = "  ".join(f"{n} {p:.2f}" for n, p in sorted(r["by_process"].items()))
                        xvfb = f"  Xvfb {r['xvfb_percent']:.2f} %" if r["xvfb_percent"] is not None else ""
                        print(f"{scenario:6} {kind:12} #{round_ + 1}: {r['cpu_percent']:6.2f} % ({parts}){xvfb}  "
                              f"{r['processes']} processes  anon {r['anon_kb'] / 1024:.1f} MiB", flush=True)
    finally:
        environment.close()
        server.close()
    finish(results, args.json)

    ok = True
    print(f"\nCPU of the process tree from {args.at[0]:g} s to {args.at[1]:g} s after launch, % of one core; "
          f"median, min-max, [quartiles]; {args.runs} runs each")
    for scenario in scenarios:
        print(f"\n{scenario}")
        for kind, runs in results[scenario].items():
            med, lo, hi, q1, q3 = spread([r["cpu_percent"] for r in runs])
            line = f"  {kind:14}{med:7.2f} %  {lo:6.2f}-{hi:<6.2f} [{q1:.2f}-{q3:.2f}]"
            if runs[0]["xvfb_percent"] is not None:
                line += f"   X server {spread([r['xvfb_percent'] for r in runs])[0]:6.2f} %"
            line += f"   Pss_Anon {spread([r['anon_kb'] for r in runs])[0] / 1024:6.1f} MiB"
            line += f"   processes {spread([r['processes'] for r in runs])[0]:g}"
            if not kind.startswith("reference"):
                met = med <= TARGET_PERCENT
                ok &= met
                line += f"   target {TARGET_PERCENT:g} % {'met' if met else 'NOT met'}"
            print(line)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
