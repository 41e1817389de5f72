"""HTTP sign-in (Basic, Digest; a server's 401 or the proxy's 407) in the
app's own dialog: its texts as the user reads them, the answer the server
gets, the password kept in the desktop's keyring (a stand-in Secret Service
on a private bus) only when the user asks, three refused passwords and no
more dialogs, a frame of another origin that gets neither a dialog nor a
password, and an authenticating proxy taken from the environment."""

import base64
import hashlib
import http.client
import http.server
import os
import re
import threading
import time
from urllib.parse import urlsplit

import pytest

from harness import HTML, PrivateBus, Recorder, stage, type_into_window, wait_for, write_settings

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")

SCHEMA = "ru.velmora.desktop.SignIn"
REALM = "Почта компании"
PASSWORD = "Kor0va&Sova!"
SETTLE = 2.0
WRONG = "Неверное имя пользователя или пароль."
INBOX = '<!doctype html><meta charset="utf-8"><title>Входящие</title><h1 id="inbox">Входящие</h1>'
DENIED = '<!doctype html><meta charset="utf-8"><title>401</title><h1 id="denied">Нет доступа</h1>'


def latin1(text):
    """`text` as UTF-8 bytes through http.server's Latin-1 headers."""
    return text.encode().decode("latin-1")


class Keyring(PrivateBus):
    def __init__(self):
        super().__init__("secret_service.py")

    def items(self):
        asked = len(self.calls)
        self.send({"list": True})
        (answer,) = wait_for(lambda: [c["items"] for c in self.calls[asked:] if "items" in c],
                             what="the keyring's items")
        return answer


@pytest.fixture
def keyring():
    k = Keyring()
    yield k
    k.stop()


class BasicServer(Recorder):
    """The saved server behind Basic sign-in: the inbox for alice's
    password, a 401 with the challenge for anything else."""

    def __init__(self):
        super().__init__()
        self.routes["/"] = self._page

    def _page(self, handler, record):
        expected = "Basic " + base64.b64encode(f"alice:{PASSWORD}".encode()).decode()
        if record["headers"].get("Authorization") == expected:
            return 200, HTML, INBOX
        return 401, {**HTML, "WWW-Authenticate": latin1(f'Basic realm="{REALM}"')}, DENIED

    def authorizations(self):
        return [r["headers"].get("Authorization") for r in self.matching("/")]


@pytest.fixture
def server():
    s = BasicServer()
    yield s
    s.stop()


# -- the dialog --------------------------------------------------------------------

def read_dialog(screen):
    """The sign-in dialog in view: {title, lines, fields, check, buttons}; None
    while there is none."""
    def read():
        for top in screen.toplevels():
            if top.get_role_name() != "dialog" or "showing" not in screen.states(top):
                continue
            found = {"title": top.get_name(), "lines": [], "fields": [], "check": [], "buttons": []}
            for node in screen.nodes_under(top):
                role, name = node.get_role_name(), node.get_name()
                if role == "label" and name:
                    found["lines"].append(name)
                elif role in ("text", "password text"):
                    found["fields"].append((name, role, screen.Atspi.Text.get_text(node, 0, -1)))
                elif role == "check box":
                    found["check"].append(name)
                elif role == "push button":
                    found["buttons"].append(name)
            return found
        return None
    return screen.read(read)


def wait_dialog(screen, error=False):
    """The dialog, once shown (with the refused password's line, if `error`),
    with the keyboard going to it; a new one, when one was shown before."""
    gone = getattr(screen, "dialog_xid", None)
    if gone is not None:
        wait_for(lambda: all(w.id != gone for w in screen.app._windows()), what="the last dialog to go")
    dialog = wait_for(lambda: (d := read_dialog(screen)) and (WRONG in d["lines"]) == error and d,
                      what="the sign-in dialog")
    screen.dialog_xid = wait_for(lambda: next((w.id for w in screen.app._windows() if w.id != screen.xid), None),
                                 what="the dialog's window")
    return dialog


def type_into_dialog(screen, *keys_and_text):
    """Types into the dialog: strings as text, ("key", name) as keys."""
    type_into_window(screen, screen.dialog_xid, *keys_and_text)


def assert_no_more_dialogs(screen):
    time.sleep(SETTLE)
    assert read_dialog(screen) is None


# -- the tests -----------------------------------------------------------------------

def test_basic_sign_in_in_the_apps_own_words_kept_once_and_answered_at_the_next_start(
        home, server, keyring, launch):
    write_settings(home, server.url)
    screen = launch(bus=keyring)
    dialog = wait_dialog(screen)
    stage("signin-dialog")
    # The fields and their labels in any order the tree gives them.
    assert {**dialog, "lines": dialog["lines"][:3] + sorted(dialog["lines"][3:]),
            "fields": sorted(dialog["fields"])} == {
        "title": "Вход на сервер",
        "lines": ["Сервер 127.0.0.1 просит имя пользователя и пароль.", f"Сервер сообщает: «{REALM}»",
                  "Пароль будет передан без шифрования.", "Имя пользователя", "Пароль"],
        "fields": [("Имя пользователя", "text", ""), ("Пароль", "password text", "")],
        "check": ["Запомнить пароль"],
        "buttons": ["Отмена", "Войти"],
    }
    everything = " ".join([dialog["title"], *dialog["lines"], *dialog["check"], *dialog["buttons"]])
    assert not re.search(r"[A-Za-z]", everything)

    type_into_dialog(screen, "alice", ("key", "Tab"), PASSWORD, ("key", "Tab"), ("key", "space"),
                     ("key", "shift+Tab"), ("key", "Return"))
    screen.wait_text("inbox", "Входящие")
    expected = "Basic " + base64.b64encode(f"alice:{PASSWORD}".encode()).decode()
    assert server.authorizations()[-1] == expected
    items = wait_for(keyring.items, what="the password to be kept")
    assert [(i["attributes"], i["secret"]) for i in items] == [
        ({"origin": server.url, "realm": REALM, "username": "alice", "xdg:schema": SCHEMA}, PASSWORD)]
    screen.app.close()

    # The next start answers from the keyring: no dialog, the right header.
    before = len(server.authorizations())
    screen = launch(bus=keyring)
    screen.wait_text("inbox", "Входящие")
    assert expected in server.authorizations()[before:]
    assert read_dialog(screen) is None
    assert len(keyring.items()) == 1


def test_three_refused_passwords_and_the_app_stops_asking_while_its_menu_still_works(
        home, server, keyring, launch):
    write_settings(home, server.url)
    screen = launch(bus=keyring)
    wait_dialog(screen)
    type_into_dialog(screen, "alice", ("key", "Tab"), "wrong-1", ("key", "Return"))
    for attempt in (2, 3):
        dialog = wait_dialog(screen, error=True)
        # The name stays, the password field has the keyboard.
        assert sorted(dialog["fields"]) == [("Имя пользователя", "text", "alice"), ("Пароль", "password text", "")]
        type_into_dialog(screen, f"wrong-{attempt}", ("key", "Return"))
    screen.wait_text("denied", "Нет доступа")  # the server's own 401 page
    assert_no_more_dialogs(screen)
    sent = [base64.b64decode(a.split()[1]).decode() for a in server.authorizations() if a]
    assert sent == ["alice:wrong-1", "alice:wrong-2", "alice:wrong-3"]

    screen.choose_menu("velmora", "Настройки сервера…")
    screen.wait_text("status", f"Сохранённый сервер: {server.url}. Можно указать другой адрес.")
    assert keyring.items() == []


def test_a_frame_of_another_origin_gets_no_dialog_and_no_password(home, server, other_server, keyring, launch):
    server.routes["/"] = lambda h, r: (200, HTML, f"""<!doctype html><meta charset="utf-8"><title>mail</title>
<h1 id="inbox">Входящие</h1><iframe src="{other_server.url}/secret"></iframe>""")
    other_server.routes["/secret"] = lambda h, r: (401, {**HTML, "WWW-Authenticate": 'Basic realm="other"'}, DENIED)
    write_settings(home, server.url)
    screen = launch(bus=keyring)
    screen.wait_text("inbox", "Входящие")
    other_server.wait_request("/secret")
    assert_no_more_dialogs(screen)
    assert [r["headers"].get("Authorization") for r in other_server.requests] == [None] * len(other_server.requests)


class AuthProxy(http.server.ThreadingHTTPServer):
    """An HTTP proxy on 127.0.0.1 that wants Basic sign-in (407 until then)
    and sends plain-http GETs on to `target`, whatever host they name: it
    resolves every name itself."""

    daemon_threads = True
    REALM = "Прокси компании"

    def __init__(self, target_port):
        self.target_port = target_port
        self.seen = []  # (request line's address, Proxy-Authorization)
        super().__init__(("127.0.0.1", 0), _ProxyHandler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def stop(self):
        self.shutdown()
        self.server_close()


class _ProxyHandler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        given = self.headers.get("Proxy-Authorization")
        self.server.seen.append((self.path, given))
        if given != "Basic " + base64.b64encode(f"bob:{PASSWORD}".encode()).decode():
            body = b"proxy sign-in"
            self.send_response(407)
            self.send_header("Proxy-Authenticate", latin1(f'Basic realm="{AuthProxy.REALM}"'))
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        parts = urlsplit(self.path)
        connection = http.client.HTTPConnection("127.0.0.1", self.server.target_port, timeout=30)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in ("proxy-authorization", "proxy-connection")}
        connection.request("GET", parts.path + (f"?{parts.query}" if parts.query else ""), headers=headers)
        answer = connection.getresponse()
        body = answer.read()
        self.send_response(answer.status)
        for k, v in answer.getheaders():
            if k.lower() not in ("content-length", "connection", "transfer-encoding"):
                self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        connection.close()


def test_the_proxy_from_the_environment_asks_in_its_own_dialog_and_the_page_comes_through(
        home, keyring, launch):
    target = Recorder()
    target.routes["/"] = lambda h, r: (200, HTML, INBOX)
    proxy = AuthProxy(target.server_address[1])
    try:
        # A name only the proxy knows: the page can come through it alone.
        write_settings(home, "http://mail.test")
        env = keyring.app_env(home)
        env.update(http_proxy=f"http://127.0.0.1:{proxy.server_address[1]}", no_proxy="")
        screen = launch(env=env)
        dialog = wait_dialog(screen)
        assert dialog["title"] == "Вход на прокси-сервер"
        assert dialog["lines"][:2] == [
            f"Прокси-сервер 127.0.0.1:{proxy.server_address[1]} просит имя пользователя и пароль.",
            f"Сервер сообщает: «{AuthProxy.REALM}»"]
        type_into_dialog(screen, "bob", ("key", "Tab"), PASSWORD, ("key", "Return"))
        screen.wait_text("inbox", "Входящие")
        assert any(address.startswith("http://mail.test/") and given for address, given in proxy.seen)
        assert target.matching("/")[-1]["headers"]["Host"] == "mail.test"
        screen.app.close()
    finally:
        proxy.stop()
        target.stop()


def test_digest_sign_in_goes_through_the_same_dialog(home, keyring, launch):
    realm, nonce = "Digest mail", "dcd98b7102dd2f0e8b11d0f600bfb0c093"
    server = Recorder()

    def page(handler, record):
        given = record["headers"].get("Authorization") or ""
        if given.startswith("Digest "):
            fields = dict(re.findall(r'(\w+)="?([^",]*)"?', given[len("Digest "):]))
            ha1 = hashlib.md5(f"alice:{realm}:{PASSWORD}".encode()).hexdigest()
            ha2 = hashlib.md5(f"GET:{fields.get('uri')}".encode()).hexdigest()
            response = hashlib.md5(":".join([ha1, nonce, fields.get("nc", ""), fields.get("cnonce", ""),
                                             fields.get("qop", ""), ha2]).encode()).hexdigest()
            if fields.get("username") == "alice" and fields.get("response") == response:
                return 200, HTML, INBOX
        challenge = f'Digest realm="{realm}", qop="auth", nonce="{nonce}", algorithm=MD5'
        return 401, {**HTML, "WWW-Authenticate": challenge}, DENIED

    server.routes["/"] = page
    try:
        write_settings(home, server.url)
        screen = launch(bus=keyring)
        dialog = wait_dialog(screen)
        assert dialog["title"] == "Вход на сервер" and f"Сервер сообщает: «{realm}»" in dialog["lines"]
        type_into_dialog(screen, "alice", ("key", "Tab"), PASSWORD, ("key", "Return"))
        screen.wait_text("inbox", "Входящие")
        assert any((r["headers"].get("Authorization") or "").startswith("Digest ") for r in server.matching("/"))
        screen.app.close()
    finally:
        server.stop()
