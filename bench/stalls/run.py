#!/usr/bin/env python3
"""Main-loop stalls in the first seconds of a start: the app opens on a login
page whose user-name field takes the focus at load (the moment the user
starts typing), with the stall probe (probe.c) preloaded; each run reports the
stalls over the threshold, their start and length, and where the main thread
was, then the longest of every run.

The stalls are the UI thread's: the page's own processes are not watched."""

import argparse
import http.server
import sys
import threading
import time
from collections import Counter
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from benchlib import Environment, Home, Launch, finish, load_average, spread  # noqa: E402

LOGIN_PAGE = b"""<!doctype html><meta charset="utf-8"><title>mail</title>
<form method="post" action="/login">
<input id="user" name="user" autofocus> <input type="password" name="password"> <button>Log in</button>
</form><script>addEventListener("load", () => fetch("/loaded"))</script>"""


def start_server(loaded):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            if self.path.startswith("/loaded"):
                loaded.set()
            body = LOGIN_PAGE if self.path.split("?")[0] == "/" else b""
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def where(frames):
    """The first frames of the sample that name a function, shortened. A
    sample in the loop's own poll is no work of the UI thread: the machine
    did not run the process in time (load), and is marked so."""
    shown = []
    for frame in frames:
        library = frame.split("+0x")[0] if "+0x" in frame else None
        if library and shown and shown[-1] == library:
            continue  # one line a library for its nameless frames
        shown.append(library or frame)
    named = [f for f in shown if ".so" not in f]
    if named[:1] == ["poll"] and "g_main_context_iteration" in named[:3]:
        return "(idle in the main loop's poll: not run in time)"
    return " < ".join(shown[:7]) or "(no sample)"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--probe", required=True, help="the stall probe library (stall-probe.so)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=5.0, help="how much of each start is watched")
    parser.add_argument("--threshold-ms", type=int, default=50)
    parser.add_argument("--hunspell", action="store_true",
                        help="the user's own spelling ordering asks for Hunspell's dictionaries first, as the "
                             "spelling library chose by itself before the app preferred Aspell's")
    parser.add_argument("--json")
    args = parser.parse_args()

    environment = Environment()
    loaded = threading.Event()
    server = start_server(loaded)
    address = f"http://127.0.0.1:{server.server_address[1]}"
    results = []
    print(f"load average at the start: {load_average()}")
    try:
        for run in range(args.runs):
            home = Home(environment.env)
            home.save_address(address)
            log = home.root / "stalls.log"
            if args.hunspell:
                enchant = Path(home.env["XDG_CONFIG_HOME"]) / "enchant"
                enchant.mkdir()
                (enchant / "enchant.ordering").write_text("ru_RU:hunspell,aspell\nru:hunspell,aspell\n"
                                                          "en_US:hunspell,aspell\nen:hunspell,aspell\n")
            home.env.update(LD_PRELOAD=str(Path(args.probe).resolve()), VELMORA_STALL_LOG=str(log),
                            VELMORA_STALL_MS=str(args.threshold_ms))
            loaded.clear()
            with Launch("app", [args.app], home) as launch:
                if not loaded.wait(60):
                    raise RuntimeError("no load event within 60 s")
                time.sleep(max(0.0, args.seconds - (time.monotonic() - launch.start)) + 0.2)
                text = log.read_text() if log.exists() else ""
            stalls = []
            for line in text.splitlines():
                start, length, *frames = line.split()
                if int(start) < args.seconds * 1000:
                    stalls.append({"start_ms": int(start), "length_ms": int(length), "where": where(frames)})
            results.append(stalls)
            longest = max(stalls, key=lambda s: s["length_ms"], default=None)
            print(f"run {run + 1}: {len(stalls)} stall(s) over {args.threshold_ms} ms"
                  + (f"; longest {longest['length_ms']} ms at {longest['start_ms']} ms: {longest['where']}"
                     if longest else ""))
            for s in sorted(stalls, key=lambda s: s["start_ms"]):
                print(f"    at {s['start_ms']:5} ms  {s['length_ms']:4} ms  {s['where']}")
    finally:
        server.shutdown()
        environment.close()
    longest = [max((s["length_ms"] for s in run), default=0) for run in results]
    med, lo, hi, _, _ = spread(longest)
    print(f"\nlongest stall per run (ms): {longest}; median {med:g}, {lo:g}-{hi:g}")
    places = Counter(s["where"] for run in results for s in run)
    for place, count in places.most_common(5):
        print(f"  {count}x  {place}")
    finish(results, args.json)


if __name__ == "__main__":
    main()
