"""Pieces shared by the process-level benchmarks (bench/startup, bench/idle):
a display and session bus of their own, a throw-away HOME per run, the
process tree of a launched program with its memory and CPU time, and the
statistics they report."""

import json
import os
import shutil
import signal
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

IDENTIFIER = "ru.velmora.desktop"
ROOT = Path(__file__).resolve().parents[1]
TICK_S = 1 / os.sysconf("SC_CLK_TCK")


# -- display and session bus ---------------------------------------------------

class Environment:
    """A display (DISPLAY, or an Xvfb of our own) and a private session bus,
    so that nothing the programs start on the bus outlives the benchmark."""

    def __init__(self):
        self.procs = []
        self.xvfb = None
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
        self.xvfb = proc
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

def _stat_fields(pid):
    """The fields of /proc/PID/stat after the command name, and the name."""
    stat = Path(f"/proc/{pid}/stat").read_text()
    return stat[stat.rindex(")") + 2:].split(), stat[stat.index("(") + 1:stat.rindex(")")]


def process_table():
    """pid -> (parent pid, command name, start time in clock ticks since boot)
    for every process."""
    table = {}
    for entry in os.scandir("/proc"):
        if not entry.name.isdigit():
            continue
        try:
            fields, comm = _stat_fields(entry.name)
        except (OSError, ValueError):
            continue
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
    while todo:
        p = todo.pop()
        if p in table:
            found.append((p, table[p][1], (table[p][2] - table[pid][2]) * TICK_S * 1000))
            todo.extend(children.get(p, []))
    return found


def cpu_seconds(pid):
    """utime + stime of one process in seconds, keyed by (pid, start time) so
    that a reused pid never counts as the same process; None when gone."""
    try:
        fields, _ = _stat_fields(pid)
    except (OSError, ValueError):
        return None
    return (pid, int(fields[19])), (int(fields[11]) + int(fields[12])) * TICK_S


def tree_cpu(pid):
    """{(pid, start): (name, CPU seconds)} for the process and its descendants."""
    sample = {}
    for p, name, _ in tree(pid):
        got = cpu_seconds(p)
        if got is not None:
            sample[got[0]] = (name, got[1])
    return sample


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


class Launch:
    """One run of a program in a throw-away HOME, as a context manager:
    started on entry (`start` is the monotonic launch time); on exit its whole
    tree is stopped (also the `members` seen so far), the HOME removed, and an
    exit with a failure status raised with the program's standard error."""

    def __init__(self, kind, command, home):
        self.kind, self.command, self.home = kind, command, home
        self.members = []

    def __enter__(self):
        self.log = self.home.root / "stderr.log"
        self.start = time.monotonic()
        with open(self.log, "wb") as err:
            self.proc = subprocess.Popen(self.command, env=self.home.env, stdout=subprocess.DEVNULL, stderr=err,
                                         start_new_session=True)
        return self

    def __exit__(self, exc_type, exc, tb):
        try:
            stop(self.proc, self.members)
            stderr = self.log.read_text(errors="replace")
        finally:
            self.home.cleanup()
        status = self.proc.returncode
        if exc_type is None and status is not None and status > 0:
            raise RuntimeError(f"{self.kind} failed with status {status}: {stderr}")
        return False


# -- reporting -------------------------------------------------------------------

def load_average():
    """The 1, 5 and 15 minute load averages as text, as uptime prints them."""
    return ", ".join(Path("/proc/loadavg").read_text().split()[:3])


def finish(results, json_path):
    """Closes a session: the load average at its end, and every run's figures
    to `json_path` when one was given."""
    print(f"load average at the end: {load_average()}")
    if json_path:
        Path(json_path).write_text(json.dumps(results, indent=2))


def spread(values):
    """(median, min, max, first quartile, third quartile)."""
    values = sorted(values)
    if len(values) >= 2:
        q1, _, q3 = statistics.quantiles(values, n=4, method="inclusive")
    else:
        q1 = q3 = values[0]
    return statistics.median(values), values[0], values[-1], q1, q3


def parse_programs(specs, default_label):
    """`[LABEL=]PATH` arguments -> {label: path}, in the given order."""
    programs = {}
    for given in specs:
        label, sep, path = given.partition("=")
        if not sep:
            label, path = default_label if not programs else f"{default_label}{len(programs) + 1}", given
        if label in programs:
            raise SystemExit(f"two programs labelled {label}")
        programs[label] = path
    return programs


def rotations(labels, round_):
    """The order of one round: a different program starts each round, so that
    drift on a busy machine falls on all of them alike."""
    shift = round_ % len(labels)
    return labels[shift:] + labels[:shift]
