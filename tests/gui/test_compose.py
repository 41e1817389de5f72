"""New messages from the desktop: the app's desktop entry and D-Bus service
installed in the test's own XDG directories, `gio open mailto:…` (the way
xdg-open and xdg-email end) reaches the app on the session bus, and the app
opens a pop-out at the server's template for new messages, logged in. Also a
page's mailto: link once the template is known, and the files a desktop's
"send to" puts in the URI."""

import configparser
import os
import signal
import subprocess
import tempfile
import time
from pathlib import Path
from urllib.parse import quote

import pytest

from harness import (BINARY, HTML, IDENTIFIER, ROOT, Screen, accessibility_bus, click_at, descendants,
                     install_opener, opened, page, wait_for, write_settings)

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")

MAILTO = "mailto:bob@example.com?subject=Отчёт&cc=eve@example.com"


def handler_target_value(uri):
    """What HTML's protocol handler steps put in place of "%s": the URI parsed
    (non-ASCII percent-encoded), then percent-encoded as a URL component."""
    parsed = quote(uri, safe=":/?&=@!$'()*+,;#%~-._")
    return quote(parsed, safe="!'()*-._~")


def install_entry(home):
    """The app's desktop entry and D-Bus service as installed, under the
    test's XDG_DATA_HOME, the entry the user's program for mailto:."""
    apps = home.data / "applications"
    apps.mkdir(parents=True, exist_ok=True)
    entry = (ROOT / "packaging" / f"{IDENTIFIER}.desktop").read_text(encoding="utf-8")
    if "MimeType=" not in entry:  # the entry may not list the scheme yet
        entry = entry.replace("[Desktop Entry]\n", "[Desktop Entry]\nMimeType=x-scheme-handler/mailto;\n", 1)
    # The desktop takes an entry only when its program is found: here the built one.
    entry = entry.replace("Exec=ostrevan-desktop", f"Exec={BINARY}")
    (apps / f"{IDENTIFIER}.desktop").write_text(entry, encoding="utf-8")
    services = home.data / "dbus-1" / "services"
    services.mkdir(parents=True, exist_ok=True)
    service = (ROOT / "packaging" / f"{IDENTIFIER}.service").read_text()
    (services / f"{IDENTIFIER}.service").write_text(service.replace("@bindir@/ostrevan-desktop", str(BINARY)))
    (home.config / "mimeapps.list").write_text(
        f"[Default Applications]\nx-scheme-handler/mailto={IDENTIFIER}.desktop\n")
    return services


def serve_mail(home, server):
    """The saved server: its start page logs the user in (a session cookie),
    and its pages registered a template for new messages."""
    server.routes["/"] = lambda handler, record: (
        200, {**HTML, "Set-Cookie": "session=s3cret; Path=/; Max-Age=3600"}, "<!doctype html><title>mail</title><p>inbox")
    server.routes["/compose"] = page("<!doctype html><title>compose</title><p>compose")
    write_settings(home, server.url)
    data = home.data / IDENTIFIER
    data.mkdir(parents=True, exist_ok=True)
    (data / "mail-handler.json").write_text('{"mailto": "%s/compose?to=%%s"}' % server.url)


def gio_open(env, uri):
    subprocess.run(["gio", "open", uri], env=env, check=True, timeout=60)


def check_compose(server, uri, count=1):
    composed = server.wait_request("/compose", count, timeout=60)[count - 1]
    assert composed["raw_query"] == "to=" + handler_target_value(uri)
    assert "session=s3cret" in composed["headers"].get("Cookie", "")


def test_gio_open_mailto_opens_one_compose_window_in_the_running_app(home, server, launch):
    install_entry(home)
    serve_mail(home, server)
    app = launch.app()
    app.window()
    server.wait_request("/")

    gio_open(home.env(), MAILTO)
    check_compose(server, MAILTO)
    wait_for(lambda: len(app._windows()) == 2, what="the compose pop-out")

    # The desktop entry's action, as a launcher runs it: an empty new message.
    call = ["gdbus", "call", "--session", "--dest", IDENTIFIER, "--object-path", "/ru/velmora/desktop",
            "--method", "org.freedesktop.Application.ActivateAction", "new-message", "[]", "{}"]
    subprocess.run(call, env=home.env(), check=True, timeout=60, capture_output=True)
    check_compose(server, "mailto:", 2)
    wait_for(lambda: len(app._windows()) == 3, what="the new message's pop-out")

    # Anything but mailto: is ignored, and the command line still changes
    # nothing: a second launch with a mailto: argument only hands over.
    open_call = ["gdbus", "call", "--session", "--dest", IDENTIFIER, "--object-path", "/ru/velmora/desktop",
                     "--method", "org.freedesktop.Application.Open", "['https://example.com/', 'file:///etc/passwd']",
                     "{}"]
    subprocess.run(open_call, env=home.env(), check=True, timeout=60, capture_output=True)
    second = launch.app(args=["mailto:eve@example.com"])
    assert second.wait() == 0
    time.sleep(1.5)  # room for anything that would still open
    assert len(server.matching("/compose")) == 2
    assert len(app._windows()) == 3 and app.proc.poll() is None


def test_without_a_template_the_window_comes_forward_and_says_why(home, server, launch):
    install_entry(home)
    serve_mail(home, server)
    (home.data / IDENTIFIER / "mail-handler.json").unlink()
    app = launch.app()
    app.window()
    server.wait_request("/")
    screen = Screen(app)
    gio_open(home.env(), MAILTO)
    screen.find(lambda n: n.get_role_name() == "label" and n.get_name() == (
        "Сервер не сообщил адрес для новых писем. Откройте новое письмо в веб-интерфейсе."), "the notice")
    assert server.matching("/compose") == [] and len(app._windows()) == 1


_ACTIVATING_BUS = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>SERVICES</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def bus_pid(env, name):
    """The process that owns `name` on the bus of `env`, or None."""
    answer = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                             "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                             name], env=env, capture_output=True, text=True, timeout=60)
    return int(answer.stdout.strip().strip("(),").split()[-1]) if answer.returncode == 0 else None


def test_gio_open_mailto_starts_the_app_through_the_bus(home, server, launch):
    services = install_entry(home)
    serve_mail(home, server)
    # The user logged in at an earlier start; the login lasts.
    earlier = launch.app()
    window = earlier.window()
    server.wait_request("/")
    time.sleep(1.0)  # room for the cookie to reach the engine's store
    earlier.close_window(window)
    assert earlier.wait() == 0
    folder = Path(tempfile.mkdtemp(prefix="velmora-bus-"))
    config = folder / "bus.conf"
    config.write_text(_ACTIVATING_BUS.replace("SERVICES", str(services)))
    env = home.env()
    accessibility = accessibility_bus()
    if accessibility:
        env["AT_SPI_BUS_ADDRESS"] = accessibility
    else:
        env["NO_AT_BRIDGE"] = "1"
    # The bus starts the app with the bus's own environment: the test's user,
    # whose session bus it is.
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    bus = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
                           env=env, stdout=subprocess.PIPE, text=True)
    address = bus.stdout.readline().strip()
    env["DBUS_SESSION_BUS_ADDRESS"] = address
    try:
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                        "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.UpdateActivationEnvironment",
                        "{'DBUS_SESSION_BUS_ADDRESS': '%s'}" % address], env=env, check=True, timeout=60,
                       capture_output=True)
        assert bus_pid(env, IDENTIFIER) is None  # nothing runs the app yet
        gio_open(env, MAILTO)
        pid = bus_pid(env, IDENTIFIER)
        assert pid is not None and os.path.realpath(f"/proc/{pid}/exe") == os.path.realpath(BINARY)
        check_compose(server, MAILTO)
        assert len(server.matching("/compose")) == 1
    finally:
        pid = bus_pid(env, IDENTIFIER)
        for each in ([*descendants(pid), pid] if pid else []):
            try:
                os.kill(each, signal.SIGKILL)
            except ProcessLookupError:
                pass
        bus.kill()
        bus.wait()
        config.unlink()
        folder.rmdir()


def test_a_pages_mailto_link_opens_a_compose_window_not_another_program(home, server, launch):
    log = install_opener(home, ["x-scheme-handler/mailto"])
    serve_mail(home, server)
    html = """<!doctype html><title>mail</title>
<style>html, body { margin: 0; height: 100% } a { position: fixed; inset: 0 }</style>
<a href="mailto:someone@example.invalid?subject=Hi&attach=/etc/passwd">write</a>
<script>document.querySelector("a").addEventListener("click", () => fetch("/clicked")); fetch("/ready");</script>"""
    server.routes["/"] = lambda handler, record: (200, {**HTML, "Set-Cookie": "session=s3cret; Path=/"}, html)
    app = launch.app()
    window = app.window()
    server.wait_request("/ready")
    click_at(window)
    server.wait_request("/clicked")
    check_compose(server, "mailto:someone@example.invalid?subject=Hi")
    wait_for(lambda: len(app._windows()) == 2, what="the compose pop-out")
    time.sleep(1.0)
    assert opened(log) == []


def test_the_desktops_files_wait_for_the_compose_pages_file_chooser(home, server, launch):
    install_entry(home)
    serve_mail(home, server)
    server.routes["/compose"] = page("""<!doctype html><title>compose</title>
<style>html, body { margin: 0; height: 100% } input { position: fixed; inset: 0; width: 100%; height: 100% }</style>
<input type="file" multiple>
<script>
const input = document.querySelector("input");
input.addEventListener("change", () => {
  const form = new FormData();
  for (const file of input.files) form.append("file", file, file.name);
  fetch("/upload", {method: "POST", body: form});
});
fetch("/compose-ready");
</script>""")
    files = home.root / "Отправить"
    files.mkdir()
    (files / "report.pdf").write_bytes(b"%PDF-report-bytes")
    (files / "Отчёт за май.txt").write_bytes("отчётные байты".encode())
    uri = ("mailto:bob@example.com?subject=Files&attach=" + quote(str(files / "report.pdf"), safe="")
           + "&attachment=" + quote((files / "Отчёт за май.txt").as_uri(), safe="")
           + "&attach=" + quote(str(files / "missing.doc"), safe=""))
    app = launch.app()
    main = app.window()
    server.wait_request("/")
    screen = Screen(app)

    gio_open(home.env(), uri)
    server.wait_request("/compose-ready")
    # The server's address never holds the files.
    assert server.matching("/compose")[0]["raw_query"] == "to=" + handler_target_value(
        "mailto:bob@example.com?subject=Files")
    told = screen.find(lambda n: n.get_role_name() == "label" and "к новому письму" in n.get_name(), "the notice")
    assert told.get_name() == ("Прикрепить «report.pdf», «Отчёт за май.txt» к новому письму. "
                               "Файл «missing.doc» не найден или не читается")
    compose = wait_for(lambda: next((w for w in app._windows() if w.id != main.id), None),
                       what="the compose pop-out")
    click_at(compose, 300, 300)
    chooser = screen.find(lambda n: n.get_role_name() == "file chooser" and "showing" in screen.states(n),
                          "the page's file chooser")
    assert chooser is not None
    screen.click(screen.find(lambda n: n.get_role_name() == "push button" and n.get_name() == "Открыть",
                             "the chooser's Открыть button"))
    # The chooser starts in the files' folder with both selected.
    upload = server.wait_request("/upload")[0]
    body = upload["body"]
    assert b"%PDF-report-bytes" in body
    assert "отчётные байты".encode() in body
    assert body.count(b"Content-Disposition: form-data") == 2
