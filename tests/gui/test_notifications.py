"""Desktop notifications: the permission is granted to the saved server's
origin only. Another origin (as the page, or as a frame inside the server's
page) is refused, and so are other permissions for the server."""

import json
import os
import subprocess

import pytest

from harness import App, Recorder, write_settings

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")


def page(ask, next_url=None):
    """A page that, on a click (WebKit asks only on a user's gesture), requests
    one permission, reports the answer to its own server and moves on."""
    return lambda handler, record: (200, {"Content-Type": "text/html; charset=utf-8"}, """<!doctype html>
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
    return lambda handler, record: (200, {"Content-Type": "text/html; charset=utf-8"}, f"""<!doctype html>
<title>mail</title><style>iframe {{ position: fixed; inset: 0; width: 100%; height: 100%; border: 0 }}</style>
<iframe src="{url}"></iframe>""")


@pytest.fixture
def servers():
    saved, other = Recorder(), Recorder()  # two ports: two origins
    yield saved, other
    saved.stop()
    other.stop()


def test_only_the_saved_servers_origin_may_show_notifications(home, servers):
    saved, other = servers
    # The pages lead on from one to the next: the server's own page, a page of
    # another origin, the server's page asking for the location, and the
    # server's page framing the other origin, whose frame asks.
    saved.routes["/"] = page("notifications", other.url + "/page")
    other.routes["/page"] = page("notifications", saved.url + "/geo")
    saved.routes["/geo"] = page("geolocation", saved.url + "/framed")
    saved.routes["/framed"] = framing(other.url + "/frame")
    other.routes["/frame"] = page("notifications")
    write_settings(home, saved.url)

    app = App(home)
    try:
        window = app.window()
        # Each page says when it is ready; the click then lands in it.
        for server, ready in [(saved, 1), (other, 1), (saved, 2), (other, 2)]:
            server.wait_request("/ready", ready)
            subprocess.run(["xdotool", "mousemove", "--window", str(window.id), "590", "420", "click", "1"],
                           check=True, timeout=30)
        other.wait_request("/answer", 2)
        assert [r["query"]["answer"] for r in saved.matching("/answer")] == [["granted"], ["denied"]]
        assert [r["query"]["answer"] for r in other.matching("/answer")] == [["denied"], ["denied"]]
    finally:
        app.close()
