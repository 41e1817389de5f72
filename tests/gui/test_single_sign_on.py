"""Single sign-on with the desktop's Kerberos ticket (HTTP Negotiate, RFC
4559) against a throw-away realm on 127.0.0.1: its own KDC, a user and the
server's HTTP/127.0.0.1, all in a temporary folder that the app finds through
KRB5_CONFIG and KRB5CCNAME. The server asks for Negotiate alone. With a
ticket its page comes at once and no dialog shows: over https by the
engine's own rule, over plain http only for a saved server that the
company's file lists. Without a ticket the server's own 401 page shows."""

import base64
import json
import os
import shutil
import socket
import subprocess
import tempfile
import textwrap
import time
from pathlib import Path

import pytest

from harness import HTML, IDENTIFIER, Recorder, free_port, one_dialog, shown_dialogs, wait_for

gssapi = pytest.importorskip("gssapi", reason="needs python3-gssapi")
pytestmark = [
    pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)"),
    pytest.mark.skipif(not all(shutil.which(tool) for tool in ("krb5kdc", "kdb5_util", "kadmin.local", "kinit",
                                                               "kdestroy")),
                       reason="needs the Kerberos packages (scripts/install-deps --test)"),
]

REALM = "VELMORA.TEST"
USER, PASSWORD = "alice", "secret-alice"
SERVICE = "HTTP/127.0.0.1"  # what the engine asks for: HTTP@ and the address's host


class Realm:
    """A KDC of its own on a free port of 127.0.0.1, with the user and the
    web server's key (in a keytab of its own); nothing of the machine's."""

    def __init__(self):
        self.dir = Path(tempfile.mkdtemp(prefix="velmora-realm-"))
        self.keytab = self.dir / "http.keytab"
        port = free_port()
        (self.dir / "krb5.conf").write_text(textwrap.dedent(f"""\
            [libdefaults]
              default_realm = {REALM}
              dns_lookup_kdc = false
              dns_lookup_realm = false
              dns_canonicalize_hostname = false
              rdns = false
            [realms]
              {REALM} = {{
                kdc = 127.0.0.1:{port}
              }}
            """))
        (self.dir / "kdc.conf").write_text(textwrap.dedent(f"""\
            [kdcdefaults]
              kdc_ports = {port}
              kdc_tcp_ports = {port}
            [realms]
              {REALM} = {{
                database_name = {self.dir}/principal
                key_stash_file = {self.dir}/stash
                acl_file = {self.dir}/kadm5.acl
              }}
            [logging]
              kdc = FILE:{self.dir}/kdc.log
            """))
        (self.dir / "kadm5.acl").write_text("")
        self.env = {"KRB5_CONFIG": str(self.dir / "krb5.conf"), "KRB5_KDC_PROFILE": str(self.dir / "kdc.conf"),
                    "KRB5CCNAME": f"FILE:{self.dir}/ccache", "KRB5_KTNAME": f"FILE:{self.keytab}"}
        self.run("kdb5_util", "-r", REALM, "-P", "master-" + os.urandom(8).hex(), "create", "-s")
        self.run("kadmin.local", "-r", REALM, "-q", f"addprinc -pw {PASSWORD} {USER}")
        self.run("kadmin.local", "-r", REALM, "-q", f"addprinc -randkey {SERVICE}")
        self.run("kadmin.local", "-r", REALM, "-q", f"ktadd -k {self.keytab} {SERVICE}")
        self.kdc = subprocess.Popen(["krb5kdc", "-n", "-r", REALM], env=self.environ(),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: self._listening(port), what="the KDC")

    @staticmethod
    def _listening(port):
        with socket.socket() as s:
            return s.connect_ex(("127.0.0.1", port)) == 0

    def environ(self, base=None):
        return dict(base if base is not None else os.environ, **self.env)

    def run(self, *command, stdin=None):
        return subprocess.run(command, env=self.environ(), input=stdin, text=True, check=True, capture_output=True)

    def kinit(self):
        self.run("kinit", USER, stdin=PASSWORD + "\n")

    def kdestroy(self):
        self.run("kdestroy")

    def stop(self):
        self.kdc.kill()
        self.kdc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


@pytest.fixture
def realm(monkeypatch):
    r = Realm()
    # The test server accepts in this process, with the realm's keytab.
    for name, value in r.env.items():
        monkeypatch.setenv(name, value)
    yield r
    r.stop()


REFUSED = "<!doctype html><meta charset='utf-8'><title>401</title><h1 id='refused'>Вход не выполнен</h1>"


def negotiate_only(handler, record):
    """A server that knows the user by a Negotiate token and nothing else."""
    header = record["headers"].get("Authorization", "")
    if header.startswith("Negotiate "):
        try:
            context = gssapi.SecurityContext(creds=gssapi.Credentials(usage="accept"), usage="accept")
            answer = context.step(base64.b64decode(header[len("Negotiate "):]))
        except (gssapi.exceptions.GSSError, ValueError):
            context = None
        if context is not None and context.complete:
            headers = dict(HTML)
            if answer:
                headers["WWW-Authenticate"] = "Negotiate " + base64.b64encode(answer).decode()
            return 200, headers, (f"<!doctype html><meta charset='utf-8'><title>mail</title>"
                                  f"<h1 id='user'>{context.initiator_name}</h1>")
    return 401, dict(HTML, **{"WWW-Authenticate": "Negotiate"}), REFUSED


def company_env(home, realm, server_url, negotiate_servers=None):
    """The app's environment: the realm's files, and a company file that
    names the server (and the servers trusted with the ticket, if any)."""
    company = home.root / "etc" / "xdg"
    (company / IDENTIFIER).mkdir(parents=True, exist_ok=True)
    default = {"server_url": server_url}
    if negotiate_servers is not None:
        default["negotiate_servers"] = negotiate_servers
    (company / IDENTIFIER / "desktop.json").write_text(json.dumps(default))
    return realm.environ(dict(home.env(), XDG_CONFIG_DIRS=str(company)))


def negotiated(server):
    return [r for r in server.requests if r["headers"].get("Authorization", "").startswith("Negotiate ")]


def assert_signed_in(screen):
    screen.wait_text("user", f"{USER}@{REALM}")
    assert shown_dialogs(screen) == []


def assert_refused(screen):
    wait_for(lambda: screen.element("refused"), what="the server's 401 page")
    time.sleep(1.0)  # a dialog, had one been coming, would be up by now
    assert shown_dialogs(screen) == []
    assert screen.element("user") is None


@pytest.fixture
def sso_server():
    s = Recorder()
    s.routes["/"] = negotiate_only
    yield s
    s.stop()


def test_over_http_the_company_listed_server_signs_the_user_in_without_a_word(home, realm, sso_server, launch):
    realm.kinit()
    screen = launch(env=company_env(home, realm, sso_server.url, [sso_server.url, "https://sso.company.ru"]))
    assert_signed_in(screen)


@pytest.mark.parametrize("listed", [None, [], ["http://other.company.ru"], "http://127.0.0.1"],
                         ids=["no key", "empty", "another server", "not a list"])
def test_over_http_an_unlisted_server_gets_no_ticket_and_shows_its_401_page(home, realm, sso_server, launch,
                                                                            listed):
    realm.kinit()
    screen = launch(env=company_env(home, realm, sso_server.url, listed))
    assert_refused(screen)
    assert negotiated(sso_server) == []


def test_the_users_own_file_never_trusts_a_server(home, realm, sso_server, launch):
    realm.kinit()
    home.settings_file.parent.mkdir(parents=True, exist_ok=True)
    home.settings_file.write_text(json.dumps({"server_url": sso_server.url, "negotiate_servers": [sso_server.url]}))
    screen = launch(env=realm.environ(home.env()))
    assert_refused(screen)
    assert negotiated(sso_server) == []


def test_without_a_ticket_the_servers_401_page_shows(home, realm, sso_server, launch):
    realm.kinit()
    realm.kdestroy()
    screen = launch(env=company_env(home, realm, sso_server.url, [sso_server.url]))
    assert_refused(screen)


def test_without_a_ticket_a_server_that_also_takes_a_password_asks_in_the_apps_dialog(home, realm, launch):
    def negotiate_or_basic(handler, record):
        status, headers, body = negotiate_only(handler, record)
        if status == 401:
            # Both challenges in one field (RFC 9110): without a ticket the
            # engine goes on to the password.
            headers["WWW-Authenticate"] = 'Negotiate, Basic realm="mail"'
        return status, headers, body

    server = Recorder()
    server.routes["/"] = negotiate_or_basic
    try:
        realm.kinit()
        realm.kdestroy()
        screen = launch(env=company_env(home, realm, server.url, [server.url]))
        title, labels, _ = one_dialog(screen, what="the sign-in dialog")
        assert title == "Вход на сервер"
        assert "Сервер сообщает: «mail»" in labels
        assert screen.element("user") is None
    finally:
        server.stop()


@pytest.fixture
def trusted_tls(tmp_path):
    """A certificate for 127.0.0.1, and a wrapper that runs the app in a
    mount namespace of its own where the system's CA bundle (the only one
    the engine's TLS reads) holds it too; the machine's bundle stays as it is."""
    cert, key = tmp_path / "cert.pem", tmp_path / "key.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", str(key), "-out", str(cert)],
                   check=True, capture_output=True)
    system = Path("/etc/ssl/certs/ca-certificates.crt")
    bundle = tmp_path / "ca-certificates.crt"
    bundle.write_text(system.read_text() + cert.read_text())
    probe = subprocess.run(["unshare", "-m", "mount", "--bind", str(bundle), str(system)], capture_output=True)
    if probe.returncode != 0:
        pytest.skip("cannot make a mount namespace here: " + probe.stderr.decode().strip())
    wrapper = tmp_path / "in-namespace"
    binary = os.environ.get("VELMORA_BINARY", str(Path(__file__).resolve().parents[2] / "build" / "ostrevan-desktop"))
    # unshare and sh exec in turn: the app keeps the process id the test knows.
    wrapper.write_text(f"#!/bin/sh\nexec unshare -m sh -c 'mount --bind \"$0\" {system} && exec \"$1\"' "
                       f"{bundle} {binary}\n")
    wrapper.chmod(0o755)
    return (str(cert), str(key)), wrapper


def test_over_https_a_ticket_signs_the_user_in_without_any_company_key(home, realm, trusted_tls, launch):
    tls, wrapper = trusted_tls
    server = Recorder(tls=tls)
    server.routes["/"] = negotiate_only
    try:
        realm.kinit()
        screen = launch(env=company_env(home, realm, server.url), binary=wrapper)
        assert_signed_in(screen)
    finally:
        server.stop()
