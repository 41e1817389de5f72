"""Desktop notifications: the permission is granted to the saved server's
origin only. Another origin (as the page, or as a frame inside the server's
page) is refused, and so are other permissions for the server. The
notifications reach the desktop's service in the app's name, and a click on
one brings the app's window forward and tells the page."""

import json
import os
import time

import pytest
from Xlib import X, Xatom

from harness import IDENTIFIER, PrivateBus, click_at, page, wait_for, write_settings

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")


def asking(ask, next_url=None):
    """A page that, on a click (WebKit asks only on a user's gesture), requests
    one permission, reports the answer to its own server and moves on."""
    return page("""<!doctype html>
<title>mail</title><style>html, body { margin: 0; height: 100% }</style>
<script>
const asks = {
  notifications: () => Notification.requestPermission(),
  geolocation: () => new Promise((done) => navigator.geolocation.getCurrentPosition(
      () => done("granted"), (e) => done(e.code === e.PERMISSION_DENIED ? "denied" : "error " + e.code))),
};
const next = NEXT;
document.addEventListener("click", async () => {
  const answer = await asks[ASK]();
  await fetch("/answer?" + new URLSearchParams({answer}));
  if (next) location.href = next;
});
fetch("/ready");
</script>""".replace("ASK", json.dumps(ask)).replace("NEXT", json.dumps(next_url)))


def framing(url):
    return page(f"""<!doctype html>
<title>mail</title><style>iframe {{ position: fixed; inset: 0; width: 100%; height: 100%; border: 0 }}</style>
<iframe src="{url}"></iframe>""")


def test_only_the_saved_servers_origin_may_show_notifications(home, server, other_server, launch):
    saved, other = server, other_server  # two ports: two origins
    # The pages lead on from one to the next: the server's own page, a page of
    # another origin, the server's page asking for the location, and the
    # server's page framing the other origin, whose frame asks.
    saved.routes["/"] = asking("notifications", other.url + "/page")
    other.routes["/page"] = asking("notifications", saved.url + "/geo")
    saved.routes["/geo"] = asking("geolocation", saved.url + "/framed")
    saved.routes["/framed"] = framing(other.url + "/frame")
    other.routes["/frame"] = asking("notifications")
    write_settings(home, saved.url)

    app = launch.app()
    window = app.window()
    # Each page says when it is ready; the click then lands in it.
    for server, ready in [(saved, 1), (other, 1), (saved, 2), (other, 2)]:
        server.wait_request("/ready", ready)
        click_at(window)
    other.wait_request("/answer", 2)
    assert [r["query"]["answer"] for r in saved.matching("/answer")] == [["granted"], ["denied"]]
    assert [r["query"]["answer"] for r in other.matching("/answer")] == [["denied"], ["denied"]]


class NotificationService(PrivateBus):
    """A private session bus with the stand-in notification service on it;
    `calls` holds what the service was asked, in order."""

    def __init__(self, *args):
        super().__init__("notification_service.py", *args)

    def matching(self, call):
        return [c for c in self.calls if c.get("call") == call]

    def click(self, notice, token=None):
        self.send({"click": notice, "token": token})


@pytest.fixture
def notification_service():
    """Starts a NotificationService (with the service's arguments given) and
    stops every one started after the test; ask for it before `launch`."""
    started = []

    def start(*args):
        started.append(NotificationService(*args))
        return started[-1]
    yield start
    for service in started:
        service.stop()


NOTIFYING_PAGE = """<!doctype html><meta charset="utf-8"><title>mail</title>
<style>html, body { margin: 0; height: 100% }</style>
<script>
let count = 0;
document.addEventListener("click", async () => {
  if (await Notification.requestPermission() !== "granted") return fetch("/denied");
  const n = ++count;
  const notice = new Notification("Новое письмо", {body: "От: Иван & Мария <team@example.ru>", tag: "inbox"});
  notice.onclick = () => fetch("/clicked?n=" + n);
  notice.onclose = () => fetch("/closed?n=" + n);
});
fetch("/ready");
</script>"""


def server_time(x, window):
    """The X server's time now, read from the stamp of a property change."""
    window.change_property(x.intern_atom("VELMORA_TEST_TIME"), Xatom.STRING, 8, b"now")
    x.flush()
    while True:
        event = x.next_event()
        if event.type == X.PropertyNotify:
            return event.time


def test_notifications_go_out_in_the_apps_name_and_a_click_brings_its_window_forward(home, server,
                                                                                      notification_service, launch):
    service = notification_service()
    server.routes["/"] = page(NOTIFYING_PAGE)
    write_settings(home, server.url)
    app = launch.app(bus=service)
    window = app.window()
    x = app.x
    for ready in (1, 2):
        server.wait_request("/ready")
        click_at(window)
        wait_for(lambda: len(service.matching("Notify")) == ready, what=f"notification {ready}")
    first, second = service.matching("Notify")
    assert first["app_name"] == "velmora"
    assert first["app_icon"] == IDENTIFIER
    assert first["hints"] == {"desktop-entry": IDENTIFIER}
    assert first["summary"] == "Новое письмо"
    # The service reads markup: the page's text comes through as text.
    assert first["body"] == "От: Иван &amp; Мария &lt;team@example.ru&gt;"
    assert first["actions"] == ["default", ""]
    # The page's second notice of the same tag took the first one's place.
    assert service.matching("CloseNotification") == [{"call": "CloseNotification", "id": first["id"]}]

    # Another program's window covers the app's and has the focus.
    other = app.cover_screen()
    assert x.get_input_focus().focus.id == other.id

    service.click(second["id"], token=f"velmora-test_TIME{server_time(x, other)}")
    assert server.wait_request("/clicked")[0]["query"] == {"n": ["2"]}

    def stacking():
        return [w.id for w in x.screen().root.query_tree().children]  # bottom to top
    wait_for(lambda: stacking().index(window.id) > stacking().index(other.id), what="the window on top")
    # The click's time came with it: the window may take the focus from the other program.
    wait_for(lambda: x.get_input_focus().focus.id == window.id, what="the window to take the focus")
    # The service closed the clicked notice: the page hears of that too.
    assert server.wait_request("/closed")[-1]["query"] == {"n": ["2"]}

    # A notice still up when the window closes leaves the desktop with it.
    other.destroy()
    click_at(window)
    third = wait_for(lambda: service.matching("Notify")[2:], what="notification 3")[0]
    app.close_window(window)
    assert app.wait() == 0
    closed = wait_for(lambda: service.matching("CloseNotification")[1:], what="the third notice to close")
    assert closed == [{"call": "CloseNotification", "id": third["id"]}]


def click_once_ready(launch, server, service, html):
    """Starts the app on the page `html`, with `service` as the desktop's
    notification service, and clicks in the page once it is ready."""
    server.routes["/"] = page(html)
    write_settings(launch.home, server.url)
    window = launch.app(bus=service).window()
    server.wait_request("/ready")
    click_at(window)


def test_a_notice_the_desktop_refuses_is_closed_for_the_page(home, server, notification_service, launch):
    service = notification_service("--refuse")
    click_once_ready(launch, server, service, NOTIFYING_PAGE)
    wait_for(lambda: service.matching("Notify"), what="the notification")
    assert server.wait_request("/closed")[0]["query"] == {"n": ["1"]}
    assert not server.matching("/clicked")


STORM_PAGE = """<!doctype html><meta charset="utf-8"><title>mail</title>
<style>html, body { margin: 0; height: 100% }</style>
<script>
document.addEventListener("click", async () => {
  if (await Notification.requestPermission() !== "granted") return fetch("/denied");
  const huge = "Ж".repeat(2.5e6);  // 5 MB of UTF-8
  new Notification(huge, {body: huge});
  for (let i = 2; i <= 1000; i++) new Notification("Письмо " + i, {body: "Текст " + i});
  fetch("/stormed");
});
fetch("/ready");
</script>"""


def test_a_storm_of_notifications_gives_a_few_short_notices(home, server, notification_service, launch):
    service = notification_service()
    click_once_ready(launch, server, service, STORM_PAGE)
    server.wait_request("/stormed")
    # The newest of the storm comes last, in the place of the last notice shown.
    last = wait_for(lambda: [n for n in service.matching("Notify") if n["summary"] == "Письмо 1000"],
                    what="the storm's last notification", timeout=30)[0]
    # Nothing more follows: the rest of the storm never reaches the desktop.
    time.sleep(2)
    notify = service.matching("Notify")
    print(f"storm of 1000: {len(notify)} Notify calls, {len({n['id'] for n in notify})} notices, "
          f"longest text {max(max(len(n['summary']), len(n['body'])) for n in notify)} characters")
    assert len(notify) <= 4
    assert len({n["id"] for n in notify}) <= 3
    assert last["replaces_id"] == notify[-2]["id"] == last["id"]
    assert last["body"] == "Текст 1000"
    first = notify[0]
    assert first["summary"] == "Ж" * 199 + "…"
    assert first["body"] == "Ж" * 499 + "…"
    assert all(len(n["summary"]) <= 200 and len(n["body"]) <= 500 for n in notify)
