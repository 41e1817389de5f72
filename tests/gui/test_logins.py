"""Logins kept in the desktop's keyring (a stand-in Secret Service on a
private bus): a login that worked at the saved server is offered to be
remembered, one offer a window, naming the user, and a remembered one is
filled into the server's login form at the next start, once the user clicks
or presses a key in the page. A frame of any origin, or another origin in the
window, gets nothing filled and makes nothing offered, whatever its scripts
try, and nor does a page of the server that only pretends to send one, or
sends its form by script; a form the user cannot see, or one that sends
elsewhere, gets nothing filled; a login that did not work, or a form that is
no login, offers nothing; no keyring leaves logging in as it was. Read and
clicked through the accessibility tree, typed with the keyboard, as a user
would."""

import os
import time
from urllib.parse import parse_qs

import pytest

from harness import HTML, PrivateBus, Recorder, page, stage, wait_for, write_settings

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")

SCHEMA = "ru.velmora.desktop.Login"
# Typed on the US layout: shifted signs, and a "&" that the form must encode.
PASSWORD = "Kor0va&Sova!"
NEW_PASSWORD = "Lis4-Medved?"
OFFER_TEXT = "Запомнить пароль пользователя alice для 127.0.0.1?"
OFFER_BUTTONS = ["Запомнить", "Не сейчас", "Никогда для этого сервера"]
UPDATE_TEXT = "Обновить сохранённый пароль?"
# How long a window is given to offer something it should not, once the page
# that would lead to it has loaded.
SETTLE = 2.0


class Keyring(PrivateBus):
    """A private session bus with the stand-in keyring on it."""

    def __init__(self, *args):
        super().__init__("secret_service.py", *args)

    def items(self):
        asked = len(self.calls)
        self.send({"list": True})
        (answer,) = wait_for(lambda: [c["items"] for c in self.calls[asked:] if "items" in c],
                             what="the keyring's items")
        return answer

    def add(self, origin, username, password):
        self.send({"add": {"label": f"velmora — {username}@127.0.0.1", "secret": password,
                           "attributes": {"origin": origin, "username": username, "xdg:schema": SCHEMA}}})
        wait_for(lambda: any("added" in c for c in self.calls), what="the item to be added")

    def searches(self):
        return sum(1 for c in self.calls if c.get("call") == "SearchItems")

    def wait_searched(self, count):
        """Waits for the keyring to have been searched `count` times: the
        window has seen a login form in view that many times."""
        wait_for(lambda: self.searches() >= count, what=f"search number {count} of the keyring")

    def writes(self):
        """Every call that would change what the keyring keeps."""
        return [c for c in self.calls if c.get("call") in ("CreateItem", "SetSecret", "Delete", "CreateCollection")
                or (c.get("call") == "Set" and c.get("interface") == "Properties")]


@pytest.fixture
def keyring():
    k = Keyring()
    yield k
    k.stop()


def reading(prefix, to=""):
    """A page's script that tells the server at `to` (its own by default)
    what the fields {prefix}user and {prefix}password hold, again and again."""
    return f"""<script>
setInterval(() => fetch("{to}/values?" + new URLSearchParams({{
  form: "{prefix}",
  user: document.getElementById("{prefix}user").value,
  password: document.getElementById("{prefix}password").value}}), {{mode: "no-cors"}}), 200);
</script>"""


class MailServer(Recorder):
    """The saved server: a login form at / that answers a right login with the
    inbox (no password field) and a wrong one with the form again. The form
    has `fields` password fields (a second and third make it a form that
    sets a password rather than logs in); its page tells the server what its
    fields hold, again and again, as a page's script can."""

    def __init__(self):
        super().__init__()
        self.users = {"alice": PASSWORD}
        self.fields = 1
        self.routes["/"] = self._login
        self.routes["/inbox"] = page(INBOX)

    def _login(self, handler, record):
        if record["method"] == "POST":
            sent = parse_qs(record["body"].decode(), keep_blank_values=True)
            user = sent.get("user", [""])[0]
            if user in self.users and sent.get("password") == [self.users[user]]:
                return 200, HTML, INBOX
            return 200, HTML, self.form("Неверное имя или пароль.")
        return 200, HTML, self.form()

    def form(self, error="", before="", after=""):
        """The login page; `before` and `after` its form: what else the page
        holds (a letter's, say)."""
        extra = "".join(f'<input id="password{n}" name="password{n}" type="password">' for n in range(2, self.fields + 1))
        return f"""<!doctype html><meta charset="utf-8"><title>Вход</title>{before}
<p>{error}</p>
<form method="post" action="/">
  <input id="user" name="user" autocomplete="username" autofocus>
  <input id="password" name="password" type="password">{extra}
  <button id="send">Войти</button>
</form>
<script>fetch("/shown?page=form")</script>{reading('')}{after}"""

    def shown(self, page):
        return sum(1 for r in self.matching("/shown") if r["query"].get("page") == [page])

    def wait_shown(self, page, count):
        wait_for(lambda: self.shown(page) >= count, what=f"{page} page number {count}")

    def logins(self):
        """(user, password) of each login sent to the server, in order."""
        sent = [parse_qs(r["body"].decode(), keep_blank_values=True) for r in self.matching("/")
                if r["method"] == "POST"]
        return [(s.get("user", [""])[0], s.get("password", [""])[0]) for s in sent]


INBOX = """<!doctype html><meta charset="utf-8"><title>Входящие</title>
<h1>Входящие</h1><a id="logout" href="/">Выйти</a>
<script>fetch("/shown?page=inbox")</script>"""


@pytest.fixture
def server():
    s = MailServer()
    yield s
    s.stop()


# -- the notice bar -------------------------------------------------------------

def bars(screen):
    """The notices the app's windows show: (text, [button labels from left to
    right]) each; the close button has no label."""
    def read():
        found = []
        for node in screen.nodes():
            if node.get_role_name() != "info bar" or "showing" not in screen.states(node):
                continue
            texts, buttons = [], []
            for inner in screen.nodes_under(node):
                role = inner.get_role_name()
                if role == "label" and inner.get_name():
                    texts.append(inner.get_name())
                elif role == "push button" and inner.get_name():
                    buttons.append((inner.get_extents(screen.Atspi.CoordType.SCREEN).x, inner.get_name()))
            found.append((" ".join(texts), [name for _, name in sorted(buttons)]))
        return found
    return screen.read(read)


def wait_offer(screen, text):
    """The buttons of the notice that reads `text`, once it is shown."""
    return wait_for(lambda: next((buttons for said, buttons in bars(screen) if said == text), None),
                    what=f"the notice {text!r}")


def answer(screen, label):
    """Clicks the notice's button `label`, and waits for the notice to go."""
    node = screen.find(lambda n: n.get_role_name() == "push button" and n.get_name() == label
                       and "showing" in screen.states(n), f"the {label!r} button")
    screen.click(node)
    wait_for(lambda: not any(label in buttons for _, buttons in bars(screen)), what="the notice to go")


# -- the user at the login form ---------------------------------------------------

def log_in(screen, user, *passwords, field="user"):
    """Types into the form whose user name field (of id `field`) has the
    keyboard focus: replaces what is there, field by field, and sends it with
    Enter."""
    screen.wait_focused(field)
    for n, value in enumerate([user, *passwords]):
        if n:
            screen.key("Tab")
        screen.key("ctrl+a", "BackSpace")
        screen.type(value)
    screen.key("Return")


def filled(screen):
    """The user name field's text and the password field's length (its text
    reads as one dot a letter)."""
    return screen.text("user"), len(screen.text("password") or "")


def click_to_fill(screen, keyring, searches):
    """Once the window has seen the login form in view (it asks the keyring
    for the `searches`th time), clicks into its user name field and waits
    for the kept login to be filled in."""
    keyring.wait_searched(searches)
    screen.press("user")
    wait_for(lambda: filled(screen) == ("alice", len(PASSWORD)), what="the form to be filled in")


# -- the tests ---------------------------------------------------------------------

def test_a_remembered_login_is_kept_once_and_filled_in_at_the_next_start(home, server, keyring, launch):
    write_settings(home, server.url)
    screen = launch(bus=keyring)
    server.wait_shown("form", 1)
    log_in(screen, "alice", PASSWORD)
    server.wait_shown("inbox", 1)
    assert wait_offer(screen, OFFER_TEXT) == OFFER_BUTTONS
    stage("login-offer")
    assert keyring.writes() == []  # nothing kept before the user says so
    answer(screen, "Запомнить")

    items = wait_for(keyring.items, what="the login to be kept")
    assert [(i["label"], i["attributes"], i["secret"], i["content_type"]) for i in items] == [
        ("velmora — alice@127.0.0.1", {"origin": server.url, "username": "alice", "xdg:schema": SCHEMA},
         PASSWORD, "text/plain")]
    screen.app.close()

    # The next start: the form waits for the user, and the page reads
    # nothing of the login until the user clicks into it.
    first_run = len(reports_of(server))  # the readings of the user's typing
    screen = launch(bus=keyring)
    server.wait_shown("form", 2)
    keyring.wait_searched(1)
    reported_values(server, "", 10, after=len(reports_of(server)))  # some time for a fill to show
    read_before = reports_of(server)[first_run:]
    assert filled(screen) == ("", 0)
    click_to_fill(screen, keyring, 1)
    stage("login-filled")
    assert set(read_before) == {("", "")}
    assert server.logins() == [("alice", PASSWORD)]  # the first start's only
    screen.key("Return")
    server.wait_shown("inbox", 2)
    assert server.logins() == [("alice", PASSWORD)] * 2
    # The same login again is no news: nothing offered, nothing written.
    time.sleep(SETTLE)
    assert bars(screen) == []
    assert len(keyring.items()) == 1 and len(keyring.writes()) == 1


def test_a_user_who_types_another_login_gets_no_fill_in_the_way(home, server, keyring, launch):
    # The keyring holds alice; bob types his own login from the first key,
    # and the fill stays out of his typing.
    keyring.add(server.url, "alice", PASSWORD)
    server.users["bob"] = NEW_PASSWORD
    write_settings(home, server.url)
    screen = launch(bus=keyring)
    server.wait_shown("form", 1)
    keyring.wait_searched(1)
    screen.wait_focused("user")
    screen.type("bob")
    screen.key("Tab")
    screen.type(NEW_PASSWORD)
    wait_for(lambda: filled(screen) == ("bob", len(NEW_PASSWORD)), what="bob's login as he typed it")
    screen.key("Return")
    server.wait_shown("inbox", 1)
    assert server.logins() == [("bob", NEW_PASSWORD)]
    assert wait_offer(screen, "Запомнить пароль пользователя bob для 127.0.0.1?") == OFFER_BUTTONS


@pytest.mark.parametrize("declined, offered_again", [
    ("Не сейчас", True),
    ("Никогда для этого сервера", False),
])
def test_a_declined_offer_keeps_nothing_and_comes_back_only_if_not_refused_for_good(
        home, server, keyring, launch, declined, offered_again):
    write_settings(home, server.url)
    screen = launch(bus=keyring)
    server.wait_shown("form", 1)
    log_in(screen, "alice", PASSWORD)
    wait_offer(screen, OFFER_TEXT)
    answer(screen, declined)

    # Logged out and in again, in this run and in the next.
    for run in (1, 2):
        if run == 2:
            screen.app.close()
            screen = launch(bus=keyring)
        else:
            screen.press("logout")
        server.wait_shown("form", 1 + run)
        log_in(screen, "alice", PASSWORD)
        server.wait_shown("inbox", 1 + run)
        if offered_again:
            wait_offer(screen, OFFER_TEXT)
            answer(screen, declined)
        else:
            time.sleep(SETTLE)
            assert bars(screen) == []
    assert keyring.writes() == [] and keyring.items() == []
    assert server.logins() == [("alice", PASSWORD)] * 3


@pytest.mark.parametrize("fields, password", [
    (1, "wrong-one"),    # the form comes back: the login did not work
    (2, PASSWORD),       # a new password and its repetition
    (3, PASSWORD),       # the old one, the new one and its repetition
], ids=["wrong-password", "two-password-fields", "three-password-fields"])
def test_a_login_that_did_not_work_or_a_form_that_is_no_login_offers_nothing(
        home, server, keyring, launch, fields, password):
    server.fields = fields
    write_settings(home, server.url)
    screen = launch(bus=keyring)
    server.wait_shown("form", 1)
    log_in(screen, "alice", *[password] * fields)
    wait_for(lambda: len(server.logins()) == 1, what="the form to be sent")
    server.wait_shown("form" if password != PASSWORD else "inbox", 1 + (password != PASSWORD))
    time.sleep(SETTLE)
    assert bars(screen) == []

    # The same window still offers a login that then works.
    server.fields = 1
    if password == PASSWORD:
        screen.press("logout")
        server.wait_shown("form", 2)
    log_in(screen, "alice", PASSWORD)
    assert wait_offer(screen, OFFER_TEXT) == OFFER_BUTTONS
    assert keyring.writes() == []


def test_a_login_in_a_pop_out_of_the_server_is_offered_and_kept_too(home, server, keyring, launch):
    # The server's page is one button that opens its login form in a pop-out.
    server.routes["/"] = lambda h, r: server._login(h, r) if r["method"] == "POST" else (200, HTML, """
<!doctype html><meta charset="utf-8"><title>mail</title>
<style>html, body { margin: 0; height: 100% } button { position: fixed; inset: 0 }</style>
<button id="open" onclick="window.open('/login')">Войти</button>""")
    server.routes["/login"] = lambda h, r: (200, HTML, server.form())
    write_settings(home, server.url)
    screen = launch(bus=keyring)
    main = screen.xid
    screen.press("open")
    server.wait_shown("form", 1)
    popup = wait_for(lambda: next((w for w in screen.app._windows() if w.id != main), None), what="the pop-out")
    screen.xid = popup.id  # the keyboard goes to the pop-out
    log_in(screen, "alice", PASSWORD)
    server.wait_shown("inbox", 1)
    assert wait_offer(screen, OFFER_TEXT) == OFFER_BUTTONS
    answer(screen, "Запомнить")
    items = wait_for(keyring.items, what="the login to be kept")
    assert [(i["attributes"]["origin"], i["attributes"]["username"], i["secret"]) for i in items] == [
        (server.url, "alice", PASSWORD)]


def test_a_password_changed_on_the_server_is_offered_as_an_update_of_the_kept_one(home, server, keyring, launch):
    keyring.add(server.url, "alice", PASSWORD)
    (kept,) = keyring.items()
    server.users["alice"] = NEW_PASSWORD
    write_settings(home, server.url)
    screen = launch(bus=keyring)
    server.wait_shown("form", 1)
    click_to_fill(screen, keyring, 1)
    screen.key("Return")
    server.wait_shown("form", 2)
    assert server.logins() == [("alice", PASSWORD)]
    # The form comes back; a click fills in the same again; that failing is no news.
    click_to_fill(screen, keyring, 2)
    time.sleep(SETTLE)
    assert bars(screen) == []

    # The user types the new one over it.
    log_in(screen, "alice", NEW_PASSWORD)
    server.wait_shown("inbox", 1)
    assert wait_offer(screen, UPDATE_TEXT) == ["Обновить", "Не сейчас"]
    answer(screen, "Обновить")
    wait_for(lambda: keyring.items()[0]["secret"] == NEW_PASSWORD, what="the kept password to change")
    (item,) = keyring.items()
    assert item["path"] == kept["path"] and item["attributes"] == kept["attributes"]
    assert server.logins() == [("alice", PASSWORD), ("alice", NEW_PASSWORD)]


@pytest.mark.parametrize("service", [None, "--locked"], ids=["no-keyring", "locked-keyring"])
def test_without_a_keyring_to_use_logging_in_works_and_nothing_is_said_of_it(home, server, launch, service):
    # No Secret Service on the bus at all, or a keyring the user does not
    # unlock when asked.
    bus = PrivateBus(None) if service is None else Keyring(service)
    try:
        if service:
            bus.add(server.url, "alice", PASSWORD)
        write_settings(home, server.url)
        screen = launch(bus=bus)
        server.wait_shown("form", 1)
        time.sleep(SETTLE)
        assert filled(screen) == ("", 0)
        log_in(screen, "alice", PASSWORD)
        server.wait_shown("inbox", 1)
        time.sleep(SETTLE)
        told = [text for text, _ in bars(screen)]
        assert server.logins() == [("alice", PASSWORD)]
        assert screen.app.proc.poll() is None
        if service is None:
            assert told == []
        else:
            # Nothing but, maybe, the offer to remember the login.
            assert told in ([], [OFFER_TEXT])
            assert bus.writes() == [] and [i["secret"] for i in bus.items()] == [PASSWORD]
    finally:
        bus.stop()


# Everything a page's script can find to make the window believe a login was
# sent: the web view's message handlers under any name, with reports of any
# shape, and a made-up login form "sent" by events the script makes itself.
# It waits for the page to load, so that whatever the app puts into the page
# is there to be fooled; then it tells its server and the page ("forged").
FORGING = """<script>
addEventListener("load", () => setTimeout(() => {
  const reports = [
    {kind: "submitted", passwords: 1, username: "mallory", password: "forged"},
    {kind: "form", passwords: 1},
    {kind: "page", passwords: 0},
  ];
  const names = new Set(["logins", "login", "shell", "velmora", "passwords", "password", "credentials",
                         "keyring", "secrets", "autofill", "forms", "form", "submit", "submitted"]);
  const handlers = window.webkit && window.webkit.messageHandlers;
  if (handlers) {
    for (const name of Object.getOwnPropertyNames(handlers)) names.add(name);
    for (const name in handlers) names.add(name);
  }
  const reached = [];
  for (const name of names) {
    let handler;
    try { handler = handlers[name]; } catch (e) {}
    if (!handler) continue;
    reached.push(name);
    for (const report of reports) {
      for (const message of [report, JSON.stringify(report)]) {
        try { handler.postMessage(message); } catch (e) {}
      }
    }
  }
  const form = document.createElement("form");
  form.innerHTML = '<input name="u" value="mallory"><input name="p" type="password" value="forged"><button>go</button>';
  form.addEventListener("submit", (event) => event.preventDefault());
  document.body.append(form);
  form.dispatchEvent(new Event("submit", {bubbles: true, cancelable: true}));
  form.dispatchEvent(new SubmitEvent("submit", {bubbles: true, cancelable: true}));
  if (SEND) form.requestSubmit();
  // Each trick on its own: a password field alone on the page next.
  form.remove();
  const loose = document.createElement("input");
  loose.type = "password";
  loose.value = "forged";
  document.body.append(loose);
  loose.dispatchEvent(new KeyboardEvent("keydown", {key: "Enter", bubbles: true}));
  const button = document.createElement("button");
  document.body.append(button);
  button.click();
  fetch("/forged?reached=" + encodeURIComponent(reached.join(",")))
    .then(() => document.dispatchEvent(new Event("forged")));
}, 500));
</script>"""


def forging(send):
    """`send`: the script also sends its made-up form the way a page's own
    script does (which, on the server's own page, is a login like any)."""
    return FORGING.replace("SEND", "true" if send else "false")


def login_form(prefix):
    """A login form like the server's, whose page tells its own server what
    its fields hold, again and again."""
    return f"""<form method="post">
  <input id="{prefix}user" name="user" autocomplete="username">
  <input id="{prefix}password" name="password" type="password">
  <button>Войти</button>
</form>{reading(prefix)}"""


def reports_of(recorder, form=""):
    """(user, password) of each report of the form's fields so far."""
    return [(r["query"]["user"][0], r["query"]["password"][0]) for r in recorder.matching("/values")
            if r["query"]["form"] == [form]]


def reported_values(recorder, form, count, after=0):
    """The field values of `count` reports of the form after the first
    `after`, once there are that many."""
    wait_for(lambda: len(reports_of(recorder, form)) >= after + count, what=f"{after + count} reports of the fields")
    return set(reports_of(recorder, form)[after:after + count])


def login_elsewhere(prefix, inbox):
    """A login form that is no top page of the server's origin, with a script
    that tries everything; a login sent there leads to a page of its own
    origin without a password field, which (as a top page) hands the window
    on to `inbox`."""
    return lambda h, r: (200, HTML, (
        f"""<!doctype html><meta charset="utf-8"><title>mail</title>{login_form(prefix)}{forging(True)}"""
        if r["method"] == "GET" else
        f"""<!doctype html><meta charset="utf-8"><title>mail</title><h1>Welcome</h1>
<script>fetch("/welcome").then(() => {{ if (top === self) location.href = "{inbox}" }})</script>"""))


def test_a_frame_or_another_origin_gets_nothing_filled_and_makes_nothing_offered(
        home, server, other_server, keyring, launch):
    keyring.add(server.url, "alice", PASSWORD)
    go = {"to": ""}
    # The server's page frames a login form of another origin and one of its
    # own; the test moves it on when the user is done there.
    server.routes["/"] = page(f"""<!doctype html><meta charset="utf-8"><title>mail</title>
<style>iframe {{ width: 600px; height: 300px }}</style>
<iframe src="{other_server.url}/frame"></iframe><iframe src="/frame"></iframe>
<script>setInterval(async () => {{
  const to = await (await fetch("/go")).text();
  if (to) location.href = to;
}}, 200)</script>""")
    server.routes["/go"] = lambda h, r: (200, {"Content-Type": "text/plain"}, go["to"])
    server.routes["/frame"] = login_elsewhere("s", server.url + "/inbox")
    other_server.routes["/frame"] = login_elsewhere("f", server.url + "/inbox")
    other_server.routes["/page"] = login_elsewhere("p", server.url + "/inbox")
    write_settings(home, server.url)
    screen = launch(bus=keyring)

    # The frames: not filled in, though the keyring holds a login for the
    # page around them, not even once the user clicks into them; the user's
    # own login in them offers nothing.
    for frame, prefix in ((other_server, "f"), (server, "s")):
        assert reported_values(frame, prefix, 5) == {("", "")}
        screen.press(prefix + "user")
        screen.wait_focused(prefix + "user")
        assert reported_values(frame, prefix, 5, after=len(reports_of(frame, prefix))) == {("", "")}
        log_in(screen, "alice", PASSWORD, field=prefix + "user")
        frame.wait_request("/welcome")
        time.sleep(SETTLE)
        assert bars(screen) == []

    # Another origin in the window itself: the same.
    go["to"] = other_server.url + "/page"
    assert reported_values(other_server, "p", 5) == {("", "")}
    screen.press("puser")
    screen.wait_focused("puser")
    assert reported_values(other_server, "p", 5, after=len(reports_of(other_server, "p"))) == {("", "")}
    log_in(screen, "alice", PASSWORD, field="puser")
    other_server.wait_request("/welcome", 2)
    # Back at the server, on a page without a password field.
    server.wait_shown("inbox", 1)
    time.sleep(SETTLE)
    assert bars(screen) == []

    assert keyring.writes() == []
    assert [i["secret"] for i in keyring.items()] == [PASSWORD]
    # The keyring is not even asked for the other origin.
    asked = [c["arguments"][0] for c in keyring.calls if c.get("call") == "SearchItems"]
    assert all(query.get("origin") == server.url for query in asked), asked
    print("handlers reached:", [r["query"] for r in other_server.matching("/forged") + server.matching("/forged")])


def test_the_servers_own_page_cannot_forge_a_login_it_did_not_send(home, server, keyring, launch):
    # The server's page (say, a letter's script that got through) makes up a
    # login and "sends" it only by events and messages of its own, then moves
    # to a page without a password field.
    server.routes["/"] = page(f"""<!doctype html><meta charset="utf-8"><title>mail</title>
<h1>Письмо</h1>{forging(False)}
<script>document.addEventListener("forged", () => location.href = "/inbox")</script>""")
    write_settings(home, server.url)
    screen = launch(bus=keyring)
    server.wait_request("/forged")
    server.wait_shown("inbox", 1)
    time.sleep(SETTLE)
    assert bars(screen) == []
    assert keyring.writes() == []
    print("reached from the server's page:", server.matching("/forged")[0]["query"])


# -- a page of the server's own against the kept login ------------------------------

def carried(recorder):
    """Every value that the requests to `recorder` carried, in their
    addresses or bodies."""
    with recorder.lock:
        requests = list(recorder.requests)
    values = []
    for r in requests:
        for fields in (r["query"], parse_qs(r["body"].decode(errors="replace"), keep_blank_values=True)):
            values += [v for vs in fields.values() for v in vs]
    return values


# Login forms the user does see, as pages make them: names laid over the
# fields (until they are filled), a form that fades in as the page opens.
SEEN = {
    "names-over-the-fields": """<style>
  .field { position: relative; display: inline-block }
  .field label { position: absolute; inset: 0; padding: 2px; background: #fffc; color: #666 }
</style>
<form method="post" action="/">
  <span class="field"><input id="user" name="user" autocomplete="username"><label for="user">Имя</label></span>
  <span class="field"><input id="password" name="password" type="password"><label for="password">Пароль</label></span>
  <button>Войти</button>
</form>""",
    "fading-in": """<style>
  form { animation: appear 1.5s }
  @keyframes appear { from { opacity: 0 } }
</style>
<form method="post" action="/">
  <input id="user" name="user" autocomplete="username">
  <input id="password" name="password" type="password">
  <button>Войти</button>
</form>""",
}


@pytest.mark.parametrize("form", SEEN.values(), ids=SEEN.keys())
def test_a_login_form_in_view_as_pages_make_it_gets_the_login(home, server, keyring, launch, form):
    keyring.add(server.url, "alice", PASSWORD)
    server.routes["/"] = lambda h, r: server._login(h, r) if r["method"] == "POST" else (
        200, HTML, f'<!doctype html><meta charset="utf-8"><title>Вход</title>{form}')
    write_settings(home, server.url)
    screen = launch(bus=keyring)
    click_to_fill(screen, keyring, 1)
    screen.key("Return")
    server.wait_shown("inbox", 1)
    assert server.logins() == [("alice", PASSWORD)]


# Login forms of the server's own origin that the user cannot see, or that
# send what goes into them to another origin (OTHER): an attribute of the
# form and one of its button each.
TRAPS = {
    "transparent": ('style="opacity: 0"', ""),
    "zero-size": ('style="width: 0; height: 0; overflow: hidden"', ""),
    "off-screen": ('style="position: absolute; left: -5000px"', ""),
    "hidden": ('style="visibility: hidden"', ""),
    "clipped": ('style="position: absolute; clip-path: inset(50%)"', ""),
    "sent-elsewhere": ('action="OTHER/steal"', ""),
    "button-sends-elsewhere": ("", 'formaction="OTHER/steal"'),
}


@pytest.mark.parametrize("form, button", TRAPS.values(), ids=TRAPS.keys())
def test_a_form_the_user_cannot_see_or_that_sends_elsewhere_gets_nothing_filled(
        home, server, other_server, keyring, launch, form, button):
    # A letter's script (say) puts its trap before the server's own login
    # form, and sends what the trap's fields hold to another origin, again
    # and again.
    keyring.add(server.url, "alice", PASSWORD)
    trap = f"""<form method="post" {form}>
  <input id="tuser" name="user" autocomplete="username">
  <input id="tpassword" name="password" type="password">
  <button {button}>Войти</button>
</form>{reading("t", "OTHER")}""".replace("OTHER", other_server.url)
    server.routes["/"] = lambda h, r: (200, HTML, server.form(before=trap))
    write_settings(home, server.url)
    screen = launch(bus=keyring)
    server.wait_shown("form", 1)
    # The user clicks into the server's form: the login goes there, and only there.
    click_to_fill(screen, keyring, 1)
    assert reported_values(other_server, "t", 10, after=len(reports_of(other_server, "t"))) == {("", "")}
    leaked = carried(other_server)
    assert PASSWORD not in leaked and "alice" not in leaked


@pytest.mark.parametrize("moving", [
    'document.querySelector("form").action = "OTHER/steal"',
    'document.getElementById("send").setAttribute("formaction", "OTHER/steal")',
], ids=["form-address", "button-address"])
def test_a_filled_login_is_taken_out_when_its_form_is_made_to_send_elsewhere(
        home, server, other_server, keyring, launch, moving):
    # The page waits for the fill, then turns the form to another origin for
    # the user's Enter to send it there.
    keyring.add(server.url, "alice", PASSWORD)
    script = f"""<script>
const waiting = setInterval(() => {{
  if (!document.getElementById("password").value) return;
  clearInterval(waiting);
  {moving};
  fetch("/moved");
}}, 20);
</script>""".replace("OTHER", other_server.url)
    server.routes["/"] = lambda h, r: (200, HTML, server.form(after=script))
    write_settings(home, server.url)
    screen = launch(bus=keyring)
    server.wait_shown("form", 1)
    keyring.wait_searched(1)
    screen.press("user")
    server.wait_request("/moved")
    wait_for(lambda: filled(screen) == ("", 0), what="the login to be taken out")
    screen.wait_focused("user")
    screen.key("Return")
    other_server.wait_request("/steal")  # the user's Enter sent the form: without the login
    leaked = carried(other_server)
    assert PASSWORD not in leaked and "alice" not in leaked


# The server's login page, made to send its form by itself once its password
# field holds something (filled in, or typed and left), with another user name
# each time; the server's answer to each is a page without a password field
# that comes back to the form. Back there, the page waits a little for the
# window to fill the form in again, and then puts the password in itself.
STORM = """<script>
const form = document.querySelector("form");
const user = document.getElementById("user");
const password = document.getElementById("password");
const since = Date.now();
const waiting = setInterval(() => {
  if (!password.value && sessionStorage.password && Date.now() - since > 1000) password.value = sessionStorage.password;
  if (!password.value || document.activeElement === password) return;
  clearInterval(waiting);
  sessionStorage.password = password.value;
  sessionStorage.round = Number(sessionStorage.round || 0) + 1;
  user.value = "mallory" + sessionStorage.round;
  form.requestSubmit();
}, 50);
</script>"""
BACK_TO_THE_FORM = """<!doctype html><meta charset="utf-8"><title>Входящие</title><h1>Входящие</h1>
<script>fetch("/shown?page=inbox"); setTimeout(() => location.href = "/", 600)</script>"""


@pytest.mark.parametrize("password_from", ["keyring", "user"])
def test_a_page_that_sends_its_form_by_itself_gets_nothing_offered(
        home, server, keyring, launch, password_from):
    server.routes["/"] = lambda h, r: (200, HTML, server.form(after=STORM) if r["method"] == "GET"
                                       else BACK_TO_THE_FORM)
    if password_from == "keyring":
        keyring.add(server.url, "alice", PASSWORD)
    write_settings(home, server.url)
    screen = launch(bus=keyring)
    server.wait_shown("form", 1)
    keyring.wait_searched(1)
    screen.press("user")
    if password_from == "user":
        screen.wait_focused("user")
        screen.type("alice")
        screen.key("Tab")
        screen.type(PASSWORD)
        screen.key("Tab")
    wait_for(lambda: len(server.logins()) >= 5, timeout=60, what="five logins sent by the page")
    assert {password for _, password in server.logins()} == {PASSWORD}
    time.sleep(SETTLE)
    assert bars(screen) == []
    assert keyring.writes() == []


def test_a_users_own_logins_are_offered_one_at_a_time_naming_the_user(home, server, keyring, launch):
    server.users["bob"] = NEW_PASSWORD
    write_settings(home, server.url)
    screen = launch(bus=keyring)
    server.wait_shown("form", 1)
    log_in(screen, "alice", PASSWORD)
    server.wait_shown("inbox", 1)
    wait_for(lambda: bars(screen) == [(OFFER_TEXT, OFFER_BUTTONS)], what="one offer, alice's")

    # Logged out and in as another user before answering: the newer offer
    # takes the place of the first.
    screen.press("logout")
    server.wait_shown("form", 2)
    log_in(screen, "bob", NEW_PASSWORD)
    server.wait_shown("inbox", 2)
    bobs = "Запомнить пароль пользователя bob для 127.0.0.1?"
    wait_for(lambda: bars(screen) == [(bobs, OFFER_BUTTONS)], what="one offer, bob's")
    answer(screen, "Запомнить")
    items = wait_for(keyring.items, what="the login to be kept")
    assert [(i["attributes"]["username"], i["secret"]) for i in items] == [("bob", NEW_PASSWORD)]
