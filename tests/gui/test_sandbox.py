"""The server's pages run in the engine's sandbox: their web process has a
file system of its own, without the user's files, while the page still
reaches screen readers. Where the sandbox cannot run, the app starts without
it and says why, once."""

import os
import shutil
import subprocess
from pathlib import Path

import pytest

import harness
from harness import page, wait_for, write_settings

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")

PAGE = """<!doctype html><meta charset="utf-8"><title>mail</title>
<p id="greeting">Входящие: 3 письма</p>
<script>fetch("/ready")</script>"""

NOTICE = "velmora desktop: the server's pages run without the web process sandbox: "


def mount_namespace(pid):
    return os.readlink(f"/proc/{pid}/ns/mnt")


def plant_secrets(home):
    """What a page must never read: a key in ~/.ssh, the user's other mail,
    and another program's session in the user's cache folder."""
    ssh = home.root / ".ssh"
    ssh.mkdir(mode=0o700)
    key = ssh / "id_ed25519"
    key.write_text("-----BEGIN OPENSSH PRIVATE KEY-----\nnot a real key\n")
    mail = home.root / "Mail" / "inbox"
    mail.parent.mkdir()
    mail.write_text("From: someone\n\nprivate\n")
    token = home.cache / "otherapp" / "token"
    token.parent.mkdir()
    token.write_text("session=secret\n")
    return [key, mail, token]


def test_the_pages_web_process_sees_none_of_the_users_files(home, server, launch):
    secrets = plant_secrets(home)
    server.routes["/"] = page(PAGE)
    write_settings(home, server.url)
    screen = launch()
    app = screen.app
    app.window()
    server.wait_request("/ready")
    # The page reaches the accessibility tree from inside the sandbox.
    screen.wait_text("greeting", "Входящие: 3 письма")

    pids = wait_for(app.web_processes, what="the web process")
    for pid in pids:
        assert mount_namespace(pid) != mount_namespace(app.proc.pid), "the web process shares the app's files"
        inside = Path(f"/proc/{pid}/root")
        # Its own root is readable from here: what is missing there is
        # missing for the page, not for this test.
        assert (inside / "usr/share").is_dir()
        for secret in secrets:
            assert secret.exists()
            assert not (inside / secret.relative_to("/")).exists(), f"the web process reads {secret}"
        # Nor does it need the user's downloads or settings: downloads are
        # written outside it.
        assert not (inside / home.downloads.relative_to("/")).exists()
        assert not (inside / home.config.relative_to("/")).exists()
        # Of the cache folder, the app's own only.
        assert (inside / (home.cache / "ru.velmora.desktop").relative_to("/")).is_dir()
    app.end()
    assert NOTICE not in app.stderr


@pytest.mark.skipif(os.geteuid() != 0 or not shutil.which("unshare"),
                    reason="needs root to hide the sandbox's launcher in a mount namespace of its own")
def test_where_the_launcher_cannot_run_the_app_starts_without_the_sandbox_and_says_why_once(home, server, launch):
    # The app, run in a mount namespace where the launcher only fails, as it
    # does on a system without user namespaces. unshare and sh exec in place:
    # the app keeps the pid the window is found by.
    wrapper = home.root / "without-sandbox"
    binary = subprocess.list2cmdline([str(harness.BINARY)])
    wrapper.write_text(
        "#!/bin/sh\n"
        "exec unshare --mount --propagation private sh -c "
        "'mount --bind /bin/false /usr/bin/bwrap && exec \"$0\" \"$@\"' " + binary + ' "$@"\n')
    wrapper.chmod(0o755)
    secrets = plant_secrets(home)
    server.routes["/"] = page(PAGE)
    write_settings(home, server.url)
    screen = launch(binary=wrapper)
    app = screen.app
    app.window()
    server.wait_request("/ready")
    screen.wait_text("greeting", "Входящие: 3 письма")
    # The page works, unconfined, as before the sandbox.
    pids = wait_for(app.web_processes, what="the web process")
    assert all(mount_namespace(pid) == mount_namespace(app.proc.pid) for pid in pids)
    assert all(secret.exists() for secret in secrets)
    # A reload starts no second notice.
    screen.choose_menu("Вид", "Обновить")
    server.wait_request("/ready", count=2)
    app.end()
    said = app.stderr
    assert said.count(NOTICE) == 1, said
    assert NOTICE + "a trial run of bwrap failed with status 1\n" in said


@pytest.mark.skipif(os.geteuid() != 0 or not shutil.which("unshare"),
                    reason="needs root to put a stand-in launcher in a mount namespace of its own")
def test_a_launcher_that_passes_the_trial_but_fails_the_engines_launch_locks_nobody_out(home, server, launch):
    # A launcher that runs the trial's command (the bus proxy telling its
    # version) and refuses every launch of the engine's own.
    real = home.root / "real-bwrap"
    shutil.copy2("/usr/bin/bwrap", real)
    standin = home.root / "standin-bwrap"
    standin.write_text("#!/bin/sh\n"
                       f'case " $* " in *" --version "*) exec {real} "$@" ;; esac\n'
                       "echo 'bwrap: refused' >&2\nexit 1\n")
    standin.chmod(0o755)
    wrapper = home.root / "with-standin"
    wrapper.write_text(
        "#!/bin/sh\n"
        "exec unshare --mount --propagation private sh -c "
        f"'mount --bind {standin} /usr/bin/bwrap && exec \"$0\" \"$@\"' "
        + subprocess.list2cmdline([str(harness.BINARY)]) + ' "$@"\n')
    wrapper.chmod(0o755)
    server.routes["/"] = page(PAGE)
    write_settings(home, server.url)

    # The first start ends as the engine fails to launch its sandbox.
    app = launch.app(binary=wrapper)
    assert app.wait(timeout=120) != 0
    app.close()

    # The next one shows the page without the sandbox, and says why.
    screen = launch(binary=wrapper)
    app = screen.app
    server.wait_request("/ready")
    screen.wait_text("greeting", "Входящие: 3 письма")
    pids = wait_for(app.web_processes, what="the web process")
    assert all(mount_namespace(pid) == mount_namespace(app.proc.pid) for pid in pids)
    app.end()
    said = app.stderr
    assert said.count(NOTICE) == 1, said
    assert NOTICE + "the last start ended while bwrap launched the first web process" in said

    # With a launcher that works, the start after that is sandboxed again.
    app = launch().app
    server.wait_request("/ready", count=2)
    pids = wait_for(app.web_processes, what="the web process")
    assert all(mount_namespace(pid) != mount_namespace(app.proc.pid) for pid in pids)
    app.end()
    assert NOTICE not in app.stderr
