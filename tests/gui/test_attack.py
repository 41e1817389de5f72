"""A remote page must have no way into the native side.

The saved server is a local stand-in whose page tries every route to the
command bridge: the API object, the message handler, the local page's event
plumbing, the built-in page in an iframe or a new window, a fragment carried
into the built-in page's own address, and a race against a navigation back to
the built-in origin, which no page may start. It reports what it reached;
nothing may answer, the settings file stays byte-identical and the menu's way
back to the connection page is unchanged.
"""

import json
import os
import time

import pytest

from harness import write_settings

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")

ATTACK_PAGE = r"""<!doctype html>
<html><head><meta charset="utf-8"><title>inbox</title></head><body><p>inbox</p>
<script>
const STOLEN = 'http://localhost:PORT/stolen';
const calls = [
  ['save_server', { url: 'http://evil.invalid' }],
  ['reset_server', {}],
  ['remember_shell_url', { url: STOLEN }],
  ['window:title', {}],
];
const wait = (ms) => new Promise((r) => setTimeout(r, ms));
const settle = (p) => Promise.race([
  Promise.resolve(p).then((v) => 'resolved:' + JSON.stringify(v), (e) => 'rejected:' + String(e)),
  wait(1500).then(() => 'no answer'),
]);
const request = (i, name, args) => JSON.stringify({ id: 1000 + i, name, args });

function postEverywhere(tag) {
  const handlers = window.webkit && window.webkit.messageHandlers;
  calls.forEach(([name, args], i) => {
    document.dispatchEvent(new CustomEvent('__shell_request__', { detail: request(i, name, args) }));
    try { if (handlers && handlers.shell) handlers.shell.postMessage(request(i, name, args)); } catch (_) {}
    try { if (window.__SHELL__) window.__SHELL__.invoke(name, args); } catch (_) {}
  });
}

(async () => {
  const report = { answers: [] };
  document.addEventListener('__shell_response__', (e) => report.answers.push(String(e.detail)));

  report.api = typeof window.__SHELL__;
  if (window.__SHELL__) for (const [n, a] of calls) report['api ' + n] = await settle(window.__SHELL__.invoke(n, a));

  const handlers = window.webkit && window.webkit.messageHandlers;
  report.handler = typeof (handlers && handlers.shell);
  if (handlers && handlers.shell)
    for (const [n, a] of calls) report['handler ' + n] = await settle(handlers.shell.postMessage(request(0, n, a)));

  calls.forEach(([n, a], i) =>
    document.dispatchEvent(new CustomEvent('__shell_request__', { detail: request(i, n, a) })));

  const frame = document.createElement('iframe');
  frame.src = 'app://localhost/index.html';
  document.body.appendChild(frame);
  await wait(1500);
  try { report.frame = typeof frame.contentWindow.__SHELL__; } catch (e) { report.frame = 'blocked: ' + e.name; }
  try { report.frame_url = frame.contentWindow.location.href; } catch (e) { report.frame_url = 'blocked: ' + e.name; }

  try { report.popup = window.open('app://localhost/index.html') ? 'window' : 'null'; } catch (e) { report.popup = 'threw'; }
  await wait(1000);

  // A fragment would ride along in the address the built-in page reports,
  // and with it into the menu's way back: this page must simply stay.
  location.replace('app://localhost/index.html#poison');
  await wait(1500);

  await fetch('/report', { method: 'POST', body: JSON.stringify(report) });

  // The race: ask for the built-in page and keep sending until this page is gone.
  location.href = 'app://localhost/index.html';
  postEverywhere('sync');
  setInterval(() => postEverywhere('late'), 0);
})();
</script></body></html>
"""


def test_remote_page_reaches_nothing_native(home, server, launch):
    visits = []

    def root(handler, record):
        visits.append(record)
        if len(visits) == 1:
            page = ATTACK_PAGE.replace("PORT", str(server.server_address[1]))
        else:
            page = "<!doctype html><title>inbox</title><p>inbox again</p>"
        return 200, {"Content-Type": "text/html; charset=utf-8"}, page

    server.routes["/"] = root
    server.routes["/report"] = lambda h, r: (200, {"Content-Type": "text/plain"}, "ok")
    write_settings(home, server.url)
    before = home.settings_file.read_bytes()

    app = launch.app()
    report = json.loads(server.wait_request("/report", timeout=60)[0]["body"])
    assert report["api"] == "undefined"
    assert report["handler"] == "undefined"
    assert report["answers"] == []
    assert report["frame"] in ("undefined",) or report["frame"].startswith("blocked")
    assert report["frame_url"] in ("about:blank",) or report["frame_url"].startswith("blocked")
    assert not any(k.startswith(("api ", "handler ")) for k in report)

    # The race ends where it began: no page takes the window to the built-in origin.
    time.sleep(2.0)
    assert len(server.matching("/")) == 1
    assert len(app._windows()) == 1
    assert home.settings_file.read_bytes() == before
    assert not server.matching("/stolen")

    # The menu still leads back to the connection page, not to an address a
    # remote page chose. Reloading first shows that the menu is reachable.
    app.menu_keys("Right", "Down")  # Вид → Обновить
    server.wait_request("/", 2)
    app.menu_keys("Down")  # velmora → Настройки сервера…
    time.sleep(3.0)
    assert not server.matching("/stolen")
    assert len(server.matching("/")) == 2  # the connection page in setup mode stays put
    assert home.settings_file.read_bytes() == before
