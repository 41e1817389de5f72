"""Client certificates against `openssl s_server -Verify 1` on 127.0.0.1,
which asks every client for a certificate of a throw-away CA: the user's
on a software smart card (SoftHSM2, through p11-kit's module list and a
token folder of the test's own), or in a PKCS#12 file. The chooser in the
app's words, the card's PIN (a wrong one asked again), the page that names
the certificate presented, the error page when none is given, the
company's choice without a chooser, and a frame of another origin that is
never asked. The test CA is trusted in a mount namespace of the app's own."""

import json
import os
import shutil
import subprocess
import time
from pathlib import Path

import pytest

from harness import HTML, IDENTIFIER, Recorder, _safe, free_port, stage, type_into_window, wait_for

pytestmark = [
    pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)"),
    pytest.mark.skipif(not all(shutil.which(t) for t in ("softhsm2-util", "p11tool", "openssl", "unshare")),
                       reason="needs softhsm2 and gnutls-bin (scripts/install-deps --test)"),
    pytest.mark.skipif(not Path("/usr/share/p11-kit/modules/softhsm2.module").exists(),
                       reason="needs p11-kit's module file for SoftHSM2"),
]

TOKEN, PIN = "Velmora Card", "4321"
P12_PASSWORD = "Bob-p12-pass"
SETTLE = 2.0
CHOOSER = "Сертификат для входа"


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


class Pki:
    """A CA, the server's certificate for 127.0.0.1, alice's on the card and
    bob's in a PKCS#12 file, all in the test's folder."""

    def __init__(self, folder):
        self.dir = folder
        d = str(folder)
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Velmora Test CA",
                "-keyout", f"{d}/ca.key", "-out", f"{d}/ca.pem")
        self.issue("server", "/CN=127.0.0.1", "subjectAltName=IP:127.0.0.1")
        self.issue("alice", "/CN=Alice Tester/O=Velmora", "extendedKeyUsage=clientAuth")
        self.issue("bob", "/CN=Bob Tester/O=Velmora", "extendedKeyUsage=clientAuth")
        self.p12 = folder / "bob.p12"
        openssl("pkcs12", "-export", "-in", f"{d}/bob.pem", "-inkey", f"{d}/bob.key", "-out", str(self.p12),
                "-passout", f"pass:{P12_PASSWORD}")
        # The card: SoftHSM2's tokens in a folder of the test's own.
        (folder / "tokens").mkdir()
        self.softhsm_conf = folder / "softhsm2.conf"
        self.softhsm_conf.write_text(f"directories.tokendir = {folder}/tokens\nobjectstore.backend = file\n"
                                     "log.level = ERROR\n")
        env = dict(os.environ, SOFTHSM2_CONF=str(self.softhsm_conf), GNUTLS_PIN=PIN)
        openssl("pkcs8", "-topk8", "-nocrypt", "-in", f"{d}/alice.key", "-out", f"{d}/alice.pk8")
        for command in (["softhsm2-util", "--init-token", "--free", "--label", TOKEN, "--pin", PIN, "--so-pin", "8765"],
                        ["softhsm2-util", "--import", f"{d}/alice.pk8", "--token", TOKEN, "--label", "alice", "--id",
                         "01", "--pin", PIN],
                        ["p11tool", "--login", "--write", "--load-certificate", f"{d}/alice.pem", "--label", "alice",
                         "--id", "01", "pkcs11:token=Velmora%20Card"]):
            subprocess.run(command, check=True, capture_output=True, env=env)

    def issue(self, name, subject, extension):
        d = str(self.dir)
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", subject, "-keyout", f"{d}/{name}.key",
                "-out", f"{d}/{name}.csr")
        (self.dir / f"{name}.ext").write_text(extension + "\n")
        openssl("x509", "-req", "-in", f"{d}/{name}.csr", "-CA", f"{d}/ca.pem", "-CAkey", f"{d}/ca.key",
                "-CAcreateserial", "-days", "2", "-extfile", f"{d}/{name}.ext", "-out", f"{d}/{name}.pem")


@pytest.fixture
def pki(tmp_path):
    return Pki(tmp_path)


@pytest.fixture
def wrapper(pki):
    """Runs the app where the system's CA bundle (the only one the engine's
    TLS reads) holds the test CA too; the machine's bundle stays as it is."""
    system = Path("/etc/ssl/certs/ca-certificates.crt")
    bundle = pki.dir / "ca-certificates.crt"
    bundle.write_text(system.read_text() + (pki.dir / "ca.pem").read_text())
    probe = subprocess.run(["unshare", "-m", "mount", "--bind", str(bundle), str(system)], capture_output=True)
    if probe.returncode != 0:
        pytest.skip("cannot make a mount namespace here: " + probe.stderr.decode().strip())
    path = pki.dir / "in-namespace"
    binary = os.environ.get("VELMORA_BINARY", str(Path(__file__).resolve().parents[2] / "build" / "ostrevan-desktop"))
    path.write_text(f"#!/bin/sh\nexec unshare -m sh -c 'mount --bind \"$0\" {system} && exec \"$1\"' "
                    f"{bundle} {binary}\n")
    path.chmod(0o755)
    return path


class SServer:
    """openssl s_server asking every client for a certificate of the CA; its
    -www page names the certificate the client presented."""

    def __init__(self, pki, client_ca=None):
        """`client_ca`: the CA whose certificates it takes (by default the test CA)."""
        self.port = free_port()
        self.log = pki.dir / f"s_server-{self.port}.log"
        d = str(pki.dir)
        with open(self.log, "wb") as out:
            self.proc = subprocess.Popen(["openssl", "s_server", "-accept", f"127.0.0.1:{self.port}", "-cert",
                                          f"{d}/server.pem", "-key", f"{d}/server.key", "-CAfile",
                                          str(client_ca or f"{d}/ca.pem"),
                                          "-Verify", "1", "-verify_return_error", "-www"], stdout=out, stderr=subprocess.STDOUT)
        wait_for(lambda: "ACCEPT" in self.log.read_text(errors="replace"), what="s_server to listen")

    @property
    def url(self):
        return f"https://127.0.0.1:{self.port}"

    def output(self):
        return self.log.read_text(errors="replace")

    def stop(self):
        self.proc.kill()
        self.proc.wait()


@pytest.fixture
def sserver(pki):
    s = SServer(pki)
    yield s
    s.stop()


def app_env(home, pki, server_url, **company):
    """The app's environment: the card's folder, and a company file that
    names the server (and whatever else the test gives it)."""
    folder = home.root / "etc" / "xdg"
    (folder / IDENTIFIER).mkdir(parents=True, exist_ok=True)
    (folder / IDENTIFIER / "desktop.json").write_text(json.dumps({"server_url": server_url, **company}))
    return dict(home.env(), XDG_CONFIG_DIRS=str(folder), SOFTHSM2_CONF=str(pki.softhsm_conf))


def read_dialogs(screen):
    """The app's dialogs in view, each as {title, role, lines, fields, buttons}."""
    def read():
        shown = []
        for top in screen.toplevels():
            if _safe(top.get_role_name) not in ("dialog", "file chooser") or "showing" not in screen.states(top):
                continue
            found = {"title": top.get_name(), "role": top.get_role_name(), "lines": [], "fields": [], "buttons": []}
            for node in screen.nodes_under(top):
                role, name = node.get_role_name(), node.get_name()
                if role == "label" and name:
                    found["lines"].append(name)
                elif role in ("text", "password text"):
                    found["fields"].append(name)
                elif role == "push button" and name:
                    found["buttons"].append(name)
            shown.append(found)
        return shown
    return screen.read(read)


def wait_dialog(screen, predicate, what):
    return wait_for(lambda: next((d for d in read_dialogs(screen) if predicate(d)), None), what=what)


def dialog_window(screen):
    return wait_for(lambda: next((w.id for w in screen.app._windows() if w.id != screen.xid), None),
                    what="the dialog's window")


def type_into_dialog(screen, *items):
    """Strings as text, ("key", name) as keys, into the app's dialog."""
    type_into_window(screen, dialog_window(screen), *items)


def page_text(screen):
    """All the text of the page the window shows."""
    def read():
        texts = []
        for node in screen.nodes():
            if _safe(node.get_role_name) == "document web":
                for inner in screen.nodes_under(node):
                    text = _safe(lambda: screen.Atspi.Text.get_text(inner, 0, -1))
                    if text:
                        texts.append(text)
        return "\n".join(texts)
    return screen.read(read)


def wait_page_says(screen, text):
    wait_for(lambda: text in page_text(screen), timeout=30.0, what=f"the page to say {text!r}")


def answer_pin(screen, pin, wrong=False):
    dialog = wait_dialog(screen, lambda d: f"Введите PIN-код карты «{TOKEN}»" in d["lines"]
                         and ("Неверный PIN-код." in d["lines"]) == wrong, "the PIN dialog")
    assert dialog["fields"] == ["PIN-код"] and dialog["buttons"] == ["Отмена", "Войти"]
    type_into_dialog(screen, pin, ("key", "Return"))
    return dialog


def is_chooser(d):
    return d["title"] == CHOOSER


def test_the_cards_certificate_is_chosen_and_its_pin_asked_again_after_a_wrong_one(home, pki, wrapper, sserver,
                                                                                   launch):
    screen = launch(env=app_env(home, pki, sserver.url), binary=wrapper)
    chooser = wait_dialog(screen, is_chooser, "the certificate chooser")
    stage("cert-chooser")
    assert chooser["lines"][0] == "Сервер 127.0.0.1 просит сертификат для входа."
    assert "Alice Tester" in chooser["lines"]
    assert any(line.startswith("Выдан: Velmora Test CA — действует до ") and f"карта «{TOKEN}»" in line
               for line in chooser["lines"])
    assert chooser["buttons"] == ["Выбрать файл…", "Отмена", "Выбрать"]
    type_into_dialog(screen, ("key", "Return"))

    answer_pin(screen, "0000")
    wait_dialog(screen, lambda d: "Неверный PIN-код." in d["lines"], "the PIN asked again")
    stage("cert-pin")
    answer_pin(screen, PIN, wrong=True)
    wait_page_says(screen, "CN=Alice Tester")
    assert "Alice Tester" in sserver.output() or "Client certificate" in page_text(screen)
    time.sleep(SETTLE)
    assert read_dialogs(screen) == []


def test_cancel_goes_on_without_a_certificate_to_the_error_page_that_says_so(home, pki, wrapper, sserver, launch):
    screen = launch(env=app_env(home, pki, sserver.url), binary=wrapper)
    wait_dialog(screen, is_chooser, "the certificate chooser")
    type_into_dialog(screen, ("key", "Escape"))
    screen.wait_text("title", "Сервер требует сертификат для входа", timeout=30.0)
    assert "peer did not return a certificate" in sserver.output()
    # "Повторить" asks again: the choice is not remembered.
    screen.press("retry")
    wait_dialog(screen, is_chooser, "the chooser again")


def test_a_pkcs12_file_is_read_with_its_password(home, pki, wrapper, sserver, launch):
    screen = launch(env=app_env(home, pki, sserver.url), binary=wrapper)
    wait_dialog(screen, is_chooser, "the certificate chooser")
    button = screen.find(lambda n: n.get_role_name() == "push button" and n.get_name() == "Выбрать файл…",
                         "the file button")
    screen.click(button)
    wait_dialog(screen, lambda d: d["title"] == "Файл сертификата", "the file chooser")
    window = wait_for(lambda: next((w.id for w in screen.app._windows()
                                    if w.id != screen.xid and screen.app.title(w) == "Файл сертификата"), None),
                      what="the file chooser's window")
    main, screen.xid = screen.xid, window
    try:
        screen.key("ctrl+l")
        screen.type(str(pki.p12))
        # The location field may complete the name first: Enter until the chooser goes.
        for _ in range(5):
            time.sleep(0.5)
            if not any(d["title"] == "Файл сертификата" for d in read_dialogs(screen)):
                break
            screen.key("Return")
    finally:
        screen.xid = main
    dialog = wait_dialog(screen, lambda d: d["title"] == "Пароль файла сертификата", "the file's password")
    assert "Введите пароль файла «bob.p12»" in dialog["lines"]
    def password_window(other_than=None):
        return wait_for(lambda: next((w.id for w in screen.app._windows() if w.id != other_than
                                      and screen.app.title(w) == "Пароль файла сертификата"), None),
                        what="the password dialog's window")
    main, screen.xid = screen.xid, password_window()
    first = screen.xid
    try:
        screen.type("wrong")
        screen.key("Return")
    finally:
        screen.xid = main
    wait_dialog(screen, lambda d: "Неверный пароль." in d["lines"], "the password asked again")
    main, screen.xid = screen.xid, password_window(other_than=first)
    try:
        screen.type(P12_PASSWORD)
        screen.key("Return")
    finally:
        screen.xid = main
    wait_page_says(screen, "CN=Bob Tester")


def test_the_companys_certificate_goes_without_a_chooser(home, pki, wrapper, sserver, launch):
    screen = launch(env=app_env(home, pki, sserver.url, client_certificate_issuer="CN=Velmora Test CA"),
                    binary=wrapper)
    dialog = answer_pin(screen, PIN)
    assert dialog["title"] != CHOOSER
    wait_page_says(screen, "CN=Alice Tester")


def test_a_frame_of_another_origin_is_never_asked(home, pki, wrapper, sserver, launch):
    page = Recorder()
    try:
        page.routes["/"] = lambda h, r: (200, HTML, f"""<!doctype html><meta charset="utf-8"><title>mail</title>
            <h1 id="top">Почта</h1><iframe src="{sserver.url}/"></iframe>""")
        screen = launch(env=app_env(home, pki, page.url, client_certificate_issuer="CN=Velmora Test CA"),
                        binary=wrapper)
        screen.wait_text("top", "Почта")
        wait_for(lambda: "peer did not return a certificate" in sserver.output(), what="the frame's handshake")
        time.sleep(SETTLE)
        assert read_dialogs(screen) == []
        assert "Alice Tester" not in sserver.output()
    finally:
        page.stop()


def test_a_certificate_the_server_refuses_gets_the_error_page_and_retry_asks_again(home, pki, wrapper, launch):
    other = pki.dir / "other-ca.pem"
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Other CA",
            "-keyout", str(pki.dir / "other-ca.key"), "-out", str(other))
    server = SServer(pki, client_ca=other)
    try:
        screen = launch(env=app_env(home, pki, server.url), binary=wrapper)
        wait_dialog(screen, is_chooser, "the certificate chooser")
        type_into_dialog(screen, ("key", "Return"))
        answer_pin(screen, PIN)
        screen.wait_text("title", "Сервер требует сертификат для входа", timeout=30.0)
        screen.press("retry")
        wait_dialog(screen, is_chooser, "the chooser again")
    finally:
        server.stop()
