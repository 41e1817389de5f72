"""A window left open all day heals itself: its error page tries the server
again by itself, on a growing schedule and at once when the machine wakes;
a server page is left alone across a wake (with what the user typed); a page
ended for its memory comes back, however often; and the server's pages are
light or dark as the desktop says, live. The desktop's services are
stand-ins on a private bus (desktop_service.py), handed to the app as its
session and system bus both."""

import os
import threading
import time

import pytest

from harness import PrivateBus, Recorder, free_port, page, wait_for, write_settings

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")


class DesktopServices(PrivateBus):
    def __init__(self, *args):
        super().__init__("desktop_service.py", *args)

    def app_env(self, home):
        env = super().app_env(home)
        env["DBUS_SYSTEM_BUS_ADDRESS"] = self.address
        return env

    def wake(self):
        self.send({"sleep": True})
        self.send({"sleep": False})


@pytest.fixture
def desktop():
    started = []

    def start(*args):
        started.append(DesktopServices(*args))
        return started[-1]
    yield start
    for service in started:
        service.stop()


def refusing(times):
    """A route that takes the connection and closes it without an answer, as
    a server on its way down does, noting when each attempt came."""
    def route(handler, record):
        times.append(time.monotonic())
        return None
    return route


def test_the_error_page_counts_down_and_tries_again_until_the_server_answers(home, server, launch):
    times = []
    server.routes["/"] = refusing(times)
    write_settings(home, server.url)
    screen = launch()
    screen.wait_text("title", "Сервер недоступен", timeout=60)
    wait_for(lambda: (screen.text("retry-status") or "").startswith("Повторим попытку через "), 30,
             what="the countdown on the error page")
    assert screen.text("retry-status").endswith(" с")
    server.wait_request("/", 3, timeout=90)
    # Five seconds, then ten: the log shows the schedule, loosely.
    assert times[1] - times[0] >= 4 and times[2] - times[1] >= 8, times
    del server.routes["/"]
    screen.wait_document(lambda uri: uri.startswith(server.url), timeout=120)
    assert screen.text("title") is None


FORM = page("<!doctype html><meta charset='utf-8'><title>mail</title>"
            "<label>Письмо <input id='draft' autofocus></label>")


def test_a_wake_leaves_a_server_page_alone_and_brings_a_failed_one_back(home, desktop, launch):
    services = desktop()
    port = free_port()
    server = Recorder(port=port)
    try:
        server.routes["/"] = FORM
        write_settings(home, server.url)
        screen = launch(bus=services)
        screen.wait_document(lambda uri: uri.startswith(server.url), timeout=60)
        screen.press("draft")
        screen.type("half written")
        screen.wait_text("draft", "half written")
        server.stop()
        services.wake()
        wait_for(lambda: {"done": {"sleep": False}} in services.calls, what="the wake sent")
        time.sleep(2)  # long enough for a reload to have begun
        assert screen.text("draft") == "half written"

        # Asleep, the page's load fails: the error page, then the page once
        # the server answers, with no input of the user.
        services.send({"sleep": True})
        screen.choose_menu("Вид", "Обновить")
        screen.wait_text("title", "Сервер недоступен", timeout=60)
        server = Recorder(port=port)
        server.routes["/"] = FORM
        services.send({"sleep": False})
        server.wait_request("/", timeout=120)
        screen.wait_document(lambda uri: uri.startswith(server.url), timeout=60)
    finally:
        server.stop()


GREEDY = page("""<!doctype html><meta charset="utf-8"><title>mail</title><p id="state">growing</p><script>
const kept = [];
// Past the test's limit, then no further: the engine's poll finds it there.
const grow = setInterval(() => {
  for (let i = 0; i < 8; ++i) kept.push(new Float64Array(1 << 20).fill(Math.random()));
  if (kept.length >= 96) { clearInterval(grow); document.getElementById("state").textContent = "full"; }
}, 100);
</script>""")


def test_a_page_ended_for_its_memory_comes_back_each_time_and_says_why(home, server, launch):
    server.routes["/"] = GREEDY
    write_settings(home, server.url)
    env = home.env()
    env["VELMORA_TEST_PAGE_MEMORY_MIB"] = "300"
    screen = launch(env=env)
    for loads in (2, 3, 4):
        server.wait_request("/", loads, timeout=180)
        screen.wait_document(lambda uri: uri.startswith(server.url), timeout=60)
    screen.find(lambda n: n.get_role_name() == "label"
                and n.get_name() == "Страница занимала слишком много памяти и была перезагружена.",
                "the notice saying why the page came back")
    # Never the server settings, however often.
    assert screen.element("serverUrl") is None


SCHEME = page("""<!doctype html><meta charset="utf-8"><title>mail</title><p id="scheme">?</p><script>
const dark = matchMedia("(prefers-color-scheme: dark)");
const show = () => { document.getElementById("scheme").textContent = dark.matches ? "dark" : "light"; };
dark.addEventListener("change", show);
show();
</script>""")


def test_the_server_pages_follow_the_desktops_light_or_dark_live(home, server, desktop, launch):
    services = desktop("--color-scheme=1")
    server.routes["/"] = SCHEME
    write_settings(home, server.url)
    screen = launch(bus=services)
    screen.wait_text("scheme", "dark", timeout=60)
    services.send({"color_scheme": 2})
    screen.wait_text("scheme", "light")
    services.send({"color_scheme": 1})
    screen.wait_text("scheme", "dark")
    services.send({"color_scheme": 0})
    screen.wait_text("scheme", "light")
