"""cmake --install into a throw-away prefix: the files a desktop needs to list,
launch and show the app, and the documents a distribution wants with it,
checked with the freedesktop validators and man."""

import configparser
import gzip
import os
import shutil
import struct
import subprocess
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

BUILD_DIR = Path(os.environ["VELMORA_BUILD_DIR"])
VERSION = os.environ["VELMORA_VERSION"]
APP_ID = "ru.velmora.desktop"
ICON_SIZES = {"32x32": 32, "128x128": 128, "256x256": 256}


@pytest.fixture(scope="module")
def prefix():
    root = Path(tempfile.mkdtemp(prefix="velmora-install-"))
    subprocess.run(["cmake", "--install", str(BUILD_DIR), "--prefix", str(root)], check=True,
                   stdout=subprocess.DEVNULL)
    yield root
    shutil.rmtree(root, ignore_errors=True)


def desktop_entry(prefix):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str  # keys are case-sensitive
    parser.read(prefix / "share" / "applications" / f"{APP_ID}.desktop", encoding="utf-8")
    return parser["Desktop Entry"]


def png_size(path):
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", data[16:24])


def test_installs_exactly_the_app_its_entry_metadata_icons_and_documents(prefix):
    files = sorted(str(p.relative_to(prefix)) for p in prefix.rglob("*") if p.is_file())
    assert files == sorted([
        "bin/ostrevan-desktop",
        f"share/applications/{APP_ID}.desktop",
        f"share/dbus-1/services/{APP_ID}.service",
        f"share/metainfo/{APP_ID}.metainfo.xml",
        *(f"share/icons/hicolor/{d}/apps/{APP_ID}.png" for d in ICON_SIZES),
        "share/man/man1/ostrevan-desktop.1.gz",
        "share/doc/ostrevan-desktop/copyright",
        "share/doc/ostrevan-desktop/changelog.gz",
    ])
    assert os.access(prefix / "bin" / "ostrevan-desktop", os.X_OK)
    for directory, side in ICON_SIZES.items():
        assert png_size(prefix / "share" / "icons" / "hicolor" / directory / "apps" / f"{APP_ID}.png") == (side, side)


def test_desktop_entry_launches_the_installed_program_under_the_apps_icon(prefix):
    entry = desktop_entry(prefix)
    assert entry["Name"] == "velmora"
    assert any("\u0400" <= ch <= "\u04ff" for ch in entry["Comment"])  # Russian
    assert entry["Exec"].split()[0] == "ostrevan-desktop"
    assert entry["Icon"] == APP_ID
    assert entry["Categories"].rstrip(";").split(";") == ["Network", "Email"]
    assert entry["StartupWMClass"] == "ostrevan-desktop"


def test_the_bus_starts_the_installed_program_for_the_d_bus_activatable_entry(prefix):
    entry = desktop_entry(prefix)
    assert entry["DBusActivatable"] == "true"
    assert entry["Actions"].rstrip(";").split(";") == ["new-message"]
    service = configparser.ConfigParser(interpolation=None)
    service.optionxform = str
    service.read(prefix / "share" / "dbus-1" / "services" / f"{APP_ID}.service", encoding="utf-8")
    # The bus names the app by the entry's file name, and runs it by its full path in this prefix.
    assert dict(service["D-BUS Service"]) == {"Name": APP_ID, "Exec": str(prefix / "bin" / "ostrevan-desktop")}


def test_metainfo_names_the_entry_and_this_version(prefix):
    root = ET.parse(prefix / "share" / "metainfo" / f"{APP_ID}.metainfo.xml").getroot()
    assert root.get("type") == "desktop-application"
    assert root.findtext("id") == APP_ID
    assert root.find("launchable[@type='desktop-id']").text == f"{APP_ID}.desktop"
    assert root.findtext("provides/binary") == "ostrevan-desktop"
    assert root.find("content_rating") is not None
    assert [r.get("version") for r in root.iter("release")][0] == VERSION


def test_changelog_starts_with_this_version(prefix):
    # A version bump without its changelog entry would ship last release's notes.
    with gzip.open(prefix / "share" / "doc" / "ostrevan-desktop" / "changelog.gz", "rt", encoding="utf-8") as f:
        assert f.readline().startswith(f"ostrevan-desktop ({VERSION}) ")


@pytest.mark.parametrize("command", [
    ["desktop-file-validate", f"share/applications/{APP_ID}.desktop"],
    ["appstreamcli", "validate", "--no-net", f"share/metainfo/{APP_ID}.metainfo.xml"],
    # The whole tree: the metainfo's launchable must name an installed entry.
    ["appstreamcli", "validate-tree", "--no-net", "."],
    # groff's warnings go to standard error; the page itself to standard output.
    ["man", "--warnings", "-l", "share/man/man1/ostrevan-desktop.1.gz"],
], ids=["desktop-file-validate", "appstream-validate", "appstream-validate-tree", "man"])
def test_validators_accept_the_installed_files(prefix, command):
    proc = subprocess.run(command, cwd=prefix, capture_output=True, text=True,
                          env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
    assert proc.returncode == 0, proc.stdout + proc.stderr
    if command[0] == "desktop-file-validate":
        assert proc.stdout + proc.stderr == ""  # it prints warnings but still exits 0
    if command[0] == "man":
        assert proc.stderr == "" and "ostrevan-desktop" in proc.stdout, proc.stderr
