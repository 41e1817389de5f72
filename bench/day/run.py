#!/usr/bin/python3
"""Day benchmark: does the memory of a window on a real webmail level off
over a day of use? The app and a bare WebKitGTK window (bench/startup's
reference) each run the same rounds on a local Roundcube, Dovecot and SMTP
sink (stack.py): compose a message to oneself, send it, open it when it
arrives, delete it. The rounds are run by the page itself, through a
Roundcube plugin of the benchmark's (bench_rounds/), so that both programs do
exactly the same page work with no input synthesis: the script logs in, and
before each round asks the benchmark whether to go on, which is when the
benchmark reads the memory.

Reported: anonymous memory (Pss_Anon from /proc/PID/smaps_rollup) of the
web process and of the whole process tree after the warm-up and every
--every rounds, and the growth per 100 rounds (a least-squares slope) over
all rounds and over their second half, where a levelling-off shows; and the
machine's load average at the start and the end.

Rounds as a user's clicks make them in Roundcube's default layout: the
message opens in the list's preview frame and is deleted from the list (two
page loads a round, compose and the list after sending), with a pause of
--pause seconds after each step. An earlier form of the rounds opened each
message as a page of its own (the list-only layout) and went on with no
pause: four page loads a round and no idle time, about 10 MiB a round.

What it showed, on the shared 2-core development machine (nice 10; the web
process's Pss_Anon in MiB after 10 rounds of warm-up, every 10 rounds after;
the load average 1-min at the start and the end):

    bare window, compositing on     296 300 522 381 421 435 462   +238/100 rounds  (load 1.3-9.1)
    bare window, engine defaults    149 183 186 230 360 642 415   +675/100 rounds  (load 8.4-8.7)
    app, engine defaults            203 304 385 645 886 633 668   +912/100 rounds  (load 1.3-9.1)
    bare window, pressure 0.15/0.25 of 2048 MiB, every 10 s
                                    183 196 200 216 238 268 272   +160/100 rounds  (load 8.4-8.7)
    app, memory_policy.cpp          213 299 330 397 460 136 234    -48/100 rounds  (load 8.7-7.4)
    the same, 100 rounds            201 295 334 380 457 501 180 262 288 336 373
                                                                   +34/100 rounds  (load 7.6-4.0)

The bare window drawing as the app does (no compositing) grows as the app
does: the pages left behind are garbage the engine frees only under memory
pressure, which with its defaults starts at a third of the limit (676 MiB
under the app's limit of 2 GiB, 1 GiB in the bare window): the app climbed
to 886 MiB before it let go. Freeing from 300 MiB and all of it from 500
MiB, looked at every 10 s, keeps the app at about 500 MiB at most (a saw:
the conservative freeing slows the climb, the strict one takes the process
back to 150-200 MiB).
"""

import argparse
import http.server
import json
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
sys.path.insert(0, str(Path(__file__).resolve().parent))
from benchlib import ROOT, Environment, Home, Launch, finish, load_average, memory, tree  # noqa: E402
from stack import Stack  # noqa: E402

WEB_PROCESS = "WebKitWebProces"  # the kernel keeps 15 characters of the name


class Rounds(http.server.ThreadingHTTPServer):
    """Where the page's script asks whether to go on. Each ask after the
    warm-up and every `every` rounds first reads the memory of `pid`'s tree;
    the page waits for the answer meanwhile."""

    daemon_threads = True

    def __init__(self, warmup, rounds, every, settle):
        super().__init__(("127.0.0.1", 0), _Asked)
        self.verbose = self.trace = False
        self.warmup, self.rounds, self.every, self.settle = warmup, rounds, every, settle
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def begin(self, pid, verbose):
        self.pid, self.verbose = pid, verbose
        self.samples, self.done, self.last = [], threading.Event(), (0, time.monotonic())

    def asked(self, done_rounds):
        self.last = (done_rounds, time.monotonic())
        counted = done_rounds - self.warmup
        if counted >= 0 and counted % self.every == 0:
            time.sleep(self.settle)
            members = tree(self.pid)
            per = [(name, *memory(pid)) for pid, name, _ in members]
            sample = {"round": counted, "time": time.monotonic(),
                      "tree_anon_kb": sum(p[2] for p in per), "tree_pss_kb": sum(p[1] for p in per),
                      "web_anon_kb": sum(p[2] for p in per if p[0] == WEB_PROCESS),
                      "processes": [{"name": p[0], "pss_kb": p[1], "anon_kb": p[2]} for p in per]}
            self.samples.append(sample)
            if self.verbose:
                print(f"  round {counted:4}: tree anon {sample['tree_anon_kb'] / 1024:7.1f} MiB, "
                      f"web process {sample['web_anon_kb'] / 1024:7.1f} MiB", flush=True)
        if counted >= self.rounds:
            self.done.set()
            return "stop"
        return "go"


class _Asked(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        if self.path == "/log":
            word = ""
            if self.server.trace:
                print(f"    page: {body.decode(errors='replace')}", flush=True)
        else:
            word = self.server.asked(int(body or b"0"))
        data = word.encode()
        self.send_response(200)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def slope_per_100(samples, key):
    """Least-squares growth of `key` per 100 rounds, in kB."""
    if len(samples) < 2:
        return 0.0
    xs = [s["round"] for s in samples]
    ys = [s[key] for s in samples]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    den = sum((x - mx) ** 2 for x in xs)
    return 100 * sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / den if den else 0.0


def run_program(kind, command, env, rounds_server, args):
    with Stack(rounds_server.server_address[1], args.pause) as stack:
        home = Home(env)
        if kind.startswith("app"):
            home.save_address(stack.url)
            command = [*command]
        else:
            command = [command[0], stack.url, *command[1:]]
        with Launch(kind, command, home) as run:
            rounds_server.begin(run.proc.pid, args.verbose)
            total = args.warmup + args.rounds
            while not rounds_server.done.wait(1):
                run.members = tree(run.proc.pid)
                if run.proc.poll() is not None:
                    raise RuntimeError(f"{kind} ended (status {run.proc.returncode})")
                done, at = rounds_server.last
                if time.monotonic() - at > args.timeout:
                    raise RuntimeError(f"{kind}: no round finished within {args.timeout:g} s "
                                       f"(after {done} of {total}); the stack's logs are in {stack.root}"
                                       " when BENCH_KEEP_STACK=1")
            started = rounds_server.samples[0]["time"]
            seconds = rounds_server.samples[-1]["time"] - started
    samples = rounds_server.samples
    half = [s for s in samples if s["round"] >= args.rounds / 2]
    return {"samples": samples, "seconds": seconds,
            "tree_per_100_kb": slope_per_100(samples, "tree_anon_kb"),
            "web_per_100_kb": slope_per_100(samples, "web_anon_kb"),
            "tree_per_100_late_kb": slope_per_100(half, "tree_anon_kb"),
            "web_per_100_late_kb": slope_per_100(half, "web_anon_kb")}


def report(results, args):
    print(f"\nanonymous memory (Pss_Anon, MiB) after a warm-up of {args.warmup} rounds; "
          f"tree = every process of the program, web = its web process")
    kinds = list(results)
    print("round  " + "".join(f"{k + ' tree':>32}{k + ' web':>32}" for k in kinds))
    for i, sample in enumerate(results[kinds[0]]["samples"]):
        line = f"{sample['round']:5}  "
        for k in kinds:
            s = results[k]["samples"][i] if i < len(results[k]["samples"]) else None
            line += f"{s['tree_anon_kb'] / 1024:32.1f}{s['web_anon_kb'] / 1024:32.1f}" if s else ""
        print(line)
    # Where the engine frees memory at a threshold the readings go up and
    # down (a saw): the slope then says less than the highest reading.
    print("\ngrowth per 100 rounds (MiB; least squares), all rounds / second half; highest reading:")
    for k in kinds:
        r = results[k]
        print(f"  {k:20} tree {r['tree_per_100_kb'] / 1024:+6.1f} / {r['tree_per_100_late_kb'] / 1024:+6.1f}   "
              f"web {r['web_per_100_kb'] / 1024:+6.1f} / {r['web_per_100_late_kb'] / 1024:+6.1f}   "
              f"web peak {max(x['web_anon_kb'] for x in r['samples']) / 1024:6.1f}   "
              f"({r['seconds'] / max(args.rounds, 1):.1f} s a round)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", required=True, help="the app's executable")
    parser.add_argument("--reference", required=True, help="the bare WebKitGTK window (bench/startup's reference)")
    parser.add_argument("--only", choices=["app", "reference", "variants"],
                        help="run one program only (variants: only the reference's variants below)")
    parser.add_argument("--reference-model", action="append", default=[], choices=["document-browser", "document-viewer"],
                        help="also run the reference with this cache model of the engine (repeatable)")
    parser.add_argument("--reference-variant", action="append", default=[], metavar="WORDS",
                        help="also run the reference with these words of its own, e.g. "
                             "'document-browser pressure=0.15,0.25,5,2048' (a cache model; the engine's "
                             "memory-pressure thresholds, poll interval in s and limit in MiB) (repeatable)")
    parser.add_argument("--no-sandbox", action="store_true",
                        help="the reference without the engine's web process sandbox (the app uses it where it can)")
    parser.add_argument("--rounds", type=int, default=60, help="measured rounds (default 60)")
    parser.add_argument("--warmup", type=int, default=10, help="rounds before the first reading (default 10)")
    parser.add_argument("--every", type=int, default=10, help="rounds between readings (default 10)")
    parser.add_argument("--pause", type=float, default=1.0,
                        help="seconds the page idles after each step, as a user would (default 1)")
    parser.add_argument("--settle", type=float, default=1.0, help="seconds before each reading (default 1)")
    parser.add_argument("--timeout", type=float, default=90.0, help="seconds a round may take at most")
    parser.add_argument("--json", help="also write every reading to this file")
    parser.add_argument("-v", "--verbose", action="store_true", help="print each reading as it is taken")
    parser.add_argument("--trace", action="store_true", help="print each step of the page's rounds")
    args = parser.parse_args()

    window = json.loads((ROOT / "manifest" / "velmora.json").read_text())["windows"][0]
    size = [str(int(window["width"])), str(int(window["height"]))]
    # The app draws without the engine's compositing on a machine with no GPU
    # render node: the bare window then does the same, or the two would not
    # draw (nor keep memory) alike.
    gpu = any(p.name.startswith("renderD") for p in Path("/dev/dri").glob("*")) if Path("/dev/dri").is_dir() else False
    base = [args.reference, *size, *([] if gpu else ["never"]), *([] if args.no_sandbox else ["sandbox"])]
    commands = {"reference": base, "app": [args.app]}
    if args.only:
        commands = {args.only: commands[args.only]} if args.only in commands else {}
    for model in args.reference_model:
        commands[f"reference-{model}"] = [*base, model]
    for variant in args.reference_variant:
        commands["reference " + variant] = [*base, *variant.split()]
    environment = Environment()
    results = {}
    print(f"load average at the start: {load_average()}", flush=True)
    try:
        for kind, command in commands.items():
            if args.verbose:
                print(f"{kind}:", flush=True)
            # A listener of its own for each program: a second program's
            # page, asking one the first had used, went unanswered.
            rounds_server = Rounds(args.warmup, args.rounds, args.every, args.settle)
            rounds_server.trace = args.trace
            try:
                results[kind] = run_program(kind, command, environment.env, rounds_server, args)
            finally:
                rounds_server.shutdown()
                rounds_server.server_close()
    finally:
        environment.close()
    finish(results, args.json)
    report(results, args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
