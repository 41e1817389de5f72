"""The server's pages offer to open mailto: links in the app, as a webmail
does in its settings: navigator.registerProtocolHandler() exists in the
saved server's top documents only, and a call for mailto with a template of
the server's own, made at the user's click, brings the app's question;
"Открывать" keeps the template in the app's data directory and makes the app
the desktop's program for mailto: links. Every other call offers nothing
and keeps nothing, and gets what HTML says: an exception, or silence."""

import json
import os
import subprocess
import time
from pathlib import Path

import pytest

from harness import HTML, IDENTIFIER, page, stage, wait_for, write_settings
from test_logins import answer, bars, wait_offer

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")

OFFER_TEXT = "Открывать ссылки mailto: в velmora?"
OFFER_BUTTONS = ["Открывать", "Не сейчас"]
ENTRY = Path(__file__).resolve().parents[2] / "packaging" / f"{IDENTIFIER}.desktop"
# How long a window is given to offer something it should not.
SETTLE = 2.0

# A page's calls: each reports what it threw ("ok" for nothing) to /result.
CALLS = """<script>
function attempt(name, scheme, url, how) {
  let outcome = "ok";
  try {
    (how || (() => navigator.registerProtocolHandler(scheme, url)))();
  } catch (e) {
    outcome = e.name;
  }
  fetch("/result?" + new URLSearchParams({name, outcome}));
}
fetch("/typeof?" + new URLSearchParams({where: location.pathname, type: typeof navigator.registerProtocolHandler}));
</script>"""


def button(name, scheme="mailto", url="/compose?to=%s"):
    return (f'<button id="{name}" style="width:200px;height:30px" '
            f'onclick=\'attempt("{name}", "{scheme}", "{url}")\'>{name}</button><br>')


def results(server, name):
    return [r["query"]["outcome"][0] for r in server.matching("/result") if r["query"]["name"] == [name]]


def typeof(server, where):
    return wait_for(lambda: next((r["query"]["type"][0] for r in server.matching("/typeof")
                                  if r["query"]["where"] == [where]), None), what=f"typeof at {where}")


def install_entry(home):
    """The app's desktop entry in the user's applications folder, as the
    package installs it, starting this build."""
    apps = home.data / "applications"
    apps.mkdir(parents=True, exist_ok=True)
    binary = os.environ["VELMORA_BINARY"]
    text = "".join(f"Exec={binary}\n" if line.startswith("Exec=") else line + "\n"
                   for line in ENTRY.read_text().splitlines())
    (apps / ENTRY.name).write_text(text)


def default_for_mailto(home):
    out = subprocess.run(["gio", "mime", "x-scheme-handler/mailto"], env=home.env(), capture_output=True,
                         text=True, timeout=30).stdout
    return next((line.split(":", 1)[1].strip() for line in out.splitlines() if line.startswith("Default")), None)


def kept(home):
    return home.data / IDENTIFIER / "mail-handler.json"


@pytest.fixture
def mail(server):
    server.routes["/"] = page(f"""<!doctype html><meta charset="utf-8"><title>Настройки</title>{CALLS}
{button("register")}""")
    return server


def test_a_click_that_registers_brings_the_offer_and_yes_makes_the_app_the_mail_program(home, mail, launch):
    install_entry(home)
    write_settings(home, mail.url)
    assert "x-scheme-handler/mailto" in (home.data / "applications" / ENTRY.name).read_text()
    screen = launch()
    assert typeof(mail, "/") == "function"
    assert default_for_mailto(home) != ENTRY.name

    # Not now: nothing kept; the next click offers again.
    screen.press("register")
    assert wait_offer(screen, OFFER_TEXT) == OFFER_BUTTONS
    stage("mail-link-offer")
    answer(screen, "Не сейчас")
    assert results(mail, "register") == ["ok"]
    assert not kept(home).exists()

    screen.press("register")
    wait_offer(screen, OFFER_TEXT)
    answer(screen, "Открывать")
    wait_for(kept(home).exists, what="the template to be kept")
    assert json.loads(kept(home).read_text()) == {"mailto": f"{mail.url}/compose?to=%s"}
    assert wait_for(lambda: default_for_mailto(home) == ENTRY.name, what="the app to be the mail program")
    # The settings file keeps its own form.
    assert json.loads(home.settings_file.read_text()) == {"server_url": mail.url}


# Each refusal: (button or page, what the page's call gets).
REFUSALS = [
    ("another-scheme", "SecurityError"),  # not one HTML lets a page register
    ("tel", "ok"),                        # one it does, which the app ignores
    ("another-origin", "SecurityError"),
    ("no-placeholder", "SyntaxError"),
    ("at-load", "ok"),                    # no input of the user
    ("frame", "TypeError"),               # no method in a frame
    ("another-origin-page", "TypeError"),  # no method in another origin's page
    ("forged", "ok"),                     # the relay's event, made up there
]


def test_calls_that_may_not_register_offer_nothing_and_keep_nothing(home, mail, other_server, launch):
    go = {"to": ""}
    forged = json.dumps(json.dumps({"scheme": "mailto", "url": f"{mail.url}/compose?to=%s"}))
    mail.routes["/"] = page(f"""<!doctype html><meta charset="utf-8"><title>Настройки</title>{CALLS}
{button("another-scheme", "http")}{button("tel", "tel", "/call?n=%s")}
{button("another-origin", url=other_server.url + "/compose?to=%s")}{button("no-placeholder", url="/compose?to=")}
<iframe src="/frame" style="width:300px;height:80px"></iframe>
<script>
setTimeout(() => attempt("at-load", "mailto", "/compose?to=%s"));
setInterval(async () => {{
  const to = await (await fetch("/go")).text();
  if (to) location.href = to;
}}, 200);
</script>""")
    mail.routes["/go"] = lambda h, r: (200, {"Content-Type": "text/plain"}, go["to"])
    mail.routes["/frame"] = page(f"""<!doctype html><meta charset="utf-8">{CALLS}{button("frame")}""")
    forge = (f'<button id="forged" style="width:200px;height:30px" onclick=\'attempt("forged", "", "", () => '
             f'document.dispatchEvent(new CustomEvent("shell-register-protocol-handler", {{detail: {forged}}})))\'>'
             f'forged</button><br>')
    other_server.routes["/page"] = page(f"""<!doctype html><meta charset="utf-8"><title>Чужая</title>{CALLS}
{forge}{button("another-origin-page", url=mail.url + "/compose?to=%s")}""")
    mail.routes["/result"] = other_server.routes["/result"] = page("")
    install_entry(home)
    write_settings(home, mail.url)
    screen = launch()

    assert typeof(mail, "/") == "function"
    assert typeof(mail, "/frame") == "undefined"
    for name, _ in REFUSALS:
        if name == "another-origin-page":
            go["to"] = other_server.url + "/page"
            assert typeof(other_server, "/page") == "undefined"
        server = other_server if name in ("forged", "another-origin-page") else mail
        if name != "at-load":
            screen.press(name)
        wait_for(lambda: results(server, name), what=f"the call of {name}")
    time.sleep(SETTLE)

    outcomes = {name: (results(mail, name) + results(other_server, name))[0] for name, _ in REFUSALS}
    assert outcomes == dict(REFUSALS)
    assert bars(screen) == []
    assert not kept(home).exists()
    assert default_for_mailto(home) != ENTRY.name
