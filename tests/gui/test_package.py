"""The Debian package: built with CPack from this build, checked with lintian,
installed system-wide with apt-get and started from /usr/bin under Xvfb. It
changes the machine, so it runs only when asked: VELMORA_TEST_PACKAGE=1 (as
root, or with password-less sudo). A package that was not installed before is
removed again."""

import os
import re
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

import harness
from harness import write_settings

pytestmark = [
    pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)"),
    pytest.mark.skipif(os.environ.get("VELMORA_TEST_PACKAGE") != "1",
                       reason="installs system-wide: set VELMORA_TEST_PACKAGE=1 to run it"),
]

BUILD_DIR = Path(os.environ.get("VELMORA_BUILD_DIR", harness.ROOT / "build"))
VERSION = os.environ.get("VELMORA_VERSION", "")
INSTALLED = Path("/usr/bin/ostrevan-desktop")
APP_ID = "ru.velmora.desktop"


def as_root(*command):
    prefix = [] if os.geteuid() == 0 else ["sudo", "-n"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    return subprocess.run([*prefix, *command], check=True, env=env, capture_output=True, text=True, timeout=600)


def installed():
    proc = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "ostrevan-desktop"], capture_output=True, text=True)
    return proc.returncode == 0 and proc.stdout.endswith("install ok installed")


@pytest.fixture(scope="module")
def deb():
    out = Path(tempfile.mkdtemp(prefix="velmora-package-"))
    subprocess.run(["cpack", "-G", "DEB", "--config", str(BUILD_DIR / "CPackConfig.cmake"), "-B", str(out)],
                   check=True, capture_output=True, timeout=600)
    [package] = out.glob("ostrevan-desktop_*.deb")
    yield package
    shutil.rmtree(out, ignore_errors=True)


def test_lintian_finds_nothing(deb):
    # Errors, warnings and the informational tags; no overrides to hide behind.
    proc = subprocess.run(["lintian", "--display-info", "--fail-on", "none", str(deb)],
                          capture_output=True, text=True, timeout=600)
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout == ""


def test_package_installs_with_apt_and_its_program_opens_the_window(deb, home, server, launch):
    fields = dict(line.split(": ", 1) for line in subprocess.run(
        ["dpkg-deb", "-f", str(deb), "Package", "Version", "Depends", "Recommends"],
        check=True, capture_output=True, text=True).stdout.splitlines())
    assert fields["Package"] == "ostrevan-desktop" and fields["Version"] == VERSION
    # Found by dpkg-shlibdeps from the linked libraries, not written by hand.
    depends = {re.match(r"[a-z0-9.+-]+", d.strip()).group(0) for d in fields["Depends"].split(",")}
    assert {"libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0"} <= depends
    # The programs the engine runs, not links, for the pages' sandbox: an
    # installed app without them would run its pages unconfined.
    assert {"bubblewrap", "xdg-dbus-proxy"} <= depends
    # The spelling dictionaries of the web view's editable fields.
    assert fields["Recommends"] == "hunspell-ru, hunspell-en-us"

    was_installed = installed()
    as_root("apt-get", "install", "-y", "-q", "--no-install-recommends", str(deb))
    try:
        assert installed()
        listed = subprocess.run(["dpkg", "-L", "ostrevan-desktop"], check=True, capture_output=True,
                                text=True).stdout.splitlines()
        assert str(INSTALLED) in listed
        assert f"/usr/share/applications/{APP_ID}.desktop" in listed
        assert f"/usr/share/icons/hicolor/256x256/apps/{APP_ID}.png" in listed

        write_settings(home, server.url)
        app = launch.app(binary=INSTALLED)
        window = app.window()
        assert app.title(window) == "velmora"
        assert window.get_wm_class() == ("ostrevan-desktop", "ostrevan-desktop")
        # The installed program gets as far as the saved server's page.
        server.wait_request("/")
        app.close_window(window)
        assert app.wait() == 0
    finally:
        launch.close()  # the app ends before its package goes
        if not was_installed:
            as_root("apt-get", "remove", "-y", "-q", "ostrevan-desktop")
