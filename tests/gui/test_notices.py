"""What the window tells its user beside the page: a download saved (with
buttons to open it or show its folder) or lost, and an address that no
program on the machine can open. Read from the accessibility tree, clicked
with the mouse, as a user would."""

import os
import subprocess
from urllib.parse import quote

import pytest

from harness import click_at, install_opener, opened, page, wait_for, write_settings

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")


def download_page(path):
    return page(f"<!doctype html><title>mail</title><script>location.href={path!r}</script>")


def attachment(name, payload):
    disposition = "attachment; filename*=UTF-8''" + quote(name, safe="")
    return lambda h, r: (200, {"Content-Type": "application/pdf", "Content-Disposition": disposition}, payload)


def notice(screen, text_part):
    """The notice whose text holds `text_part`."""
    return screen.find(lambda n: n.get_role_name() == "label" and text_part in n.get_name(),
                       f"a notice saying {text_part!r}")


def button(screen, label):
    return screen.find(lambda n: n.get_role_name() == "push button" and n.get_name() == label, f"the {label!r} button")


def test_a_long_cyrillic_attachment_is_saved_and_told_with_buttons_to_open_it_and_its_folder(home, server, launch):
    log = install_opener(home, ["application/pdf", "inode/directory"])
    # 134 letters and ".pdf": more than the file system takes in one name.
    name = ("Квартальный отчёт отдела продаж " * 5)[:134] + ".pdf"
    payload = b"%PDF-1.4 report\n" * 64
    server.routes["/"] = download_page("/files/report")
    server.routes["/files/report"] = attachment(name, payload)
    write_settings(home, server.url)

    screen = launch()
    app = screen.app
    # The file is written under a partial name and renamed once whole:
    # only the renamed one is the saved download.
    saved = wait_for(lambda: [p for p in home.downloads.iterdir()
                              if p.suffix != ".wkdownload" and p.read_bytes() == payload],
                     what="the download to be saved")
    assert len(saved) == 1
    file = saved[0]
    assert file.name.endswith(".pdf") and file.name.startswith("Квартальный отчёт")
    assert len(file.name.encode()) <= 255

    told = notice(screen, file.name)
    assert told.get_name() == f"Файл «{file.name}» сохранён в папке загрузок."

    screen.click(button(screen, "Открыть"))
    wait_for(lambda: len(opened(log)) == 1, what="the file to be opened")
    screen.click(button(screen, "Показать в папке"))
    wait_for(lambda: len(opened(log)) == 2, what="the folder to be opened")
    started = opened(log)
    # The file and then its folder, as a path or a file: URI.
    assert quote(file.name) in started[0] or file.name in started[0]
    assert started[1].rstrip("/").endswith("Downloads")
    assert app.proc.poll() is None


def broken_attachment(handler, record):
    """Promises 100000 bytes, sends a few, and hangs up."""
    handler.send_response(200)
    handler.send_header("Content-Type", "application/pdf")
    handler.send_header("Content-Disposition", 'attachment; filename="broken.pdf"')
    handler.send_header("Content-Length", "100000")
    handler.end_headers()
    handler.wfile.write(b"%PDF-1.4 cut short\n" * 20)
    handler.wfile.flush()
    handler.close_connection = True
    return None


def test_a_download_the_server_breaks_off_is_told_as_failed(home, server, launch):
    server.routes["/"] = download_page("/files/broken")
    server.routes["/files/broken"] = broken_attachment
    write_settings(home, server.url)

    screen = launch()
    told = notice(screen, "broken.pdf")
    assert told.get_name() == "Файл «broken.pdf» не скачан: связь с сервером прервалась."
    # WebKit calls such a download finished; the cut-short file is not kept.
    assert list(home.downloads.iterdir()) == []


def test_an_address_no_program_can_open_is_told_and_the_page_stays(home, server, launch):
    # A private HOME with no program for mail addresses at all.
    (home.config / "mimeapps.list").write_text("[Default Applications]\n")
    probe = subprocess.run(["gio", "mime", "x-scheme-handler/mailto"], env=home.env(), capture_output=True, text=True)
    assert "No default applications" in probe.stdout + probe.stderr, probe.stdout

    address = "mailto:someone@example.invalid?subject=" + quote("Привет")
    server.routes["/"] = page(f"""<!doctype html><title>mail</title>
<style>html, body {{ margin: 0; height: 100% }} a {{ position: fixed; inset: 0 }}</style>
<a id="mail" href="{address}">write</a><script>fetch("/ready")</script>""")
    write_settings(home, server.url)

    screen = launch()
    app = screen.app
    server.wait_request("/ready")
    click_at(screen.xid)
    told = notice(screen, "someone@example.invalid")
    assert told.get_name() == f"Не найдена программа, которая может открыть «{address}»."
    assert len(server.matching("/")) == 1 and app.proc.poll() is None
