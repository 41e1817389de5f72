"""The window never gets stuck: a page that loops or keeps opening dialogs
cannot take the menu away, a dead web process comes back by itself, and a
server that cannot be reached gets the app's own error page, from which the
user can try again or change the server."""

import os
import signal
import subprocess
import time

import pytest

from harness import Recorder, free_port, page, write_settings

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")

@pytest.mark.parametrize("script", ["for (;;) {}", "for (;;) alert('again');"], ids=["loop", "alert-loop"])
def test_a_page_that_never_lets_go_cannot_take_the_server_settings_away(home, server, other_server, launch, script):
    server.routes["/"] = page(f"<!doctype html><title>stuck</title><script>{script}</script>")
    write_settings(home, server.url)
    screen = launch()
    server.wait_request("/")
    time.sleep(1.0)  # the page is caught in its script by now

    screen.choose_menu("velmora", "Настройки сервера…")
    screen.wait_text("status", f"Сохранённый сервер: {server.url}. Можно указать другой адрес.", timeout=30)
    screen.wait_focused("serverUrl")
    screen.key("ctrl+a")
    screen.type(other_server.url)
    screen.key("Return")
    other_server.wait_request("/")
    assert home.settings_file.read_text() == '{\n  "server_url": "' + other_server.url + '"\n}'


def test_reload_reaches_the_server_again_even_from_a_page_that_loops(home, server, launch):
    server.routes["/"] = page("<!doctype html><title>stuck</title><script>for (;;) {}</script>")
    write_settings(home, server.url)
    screen = launch()
    server.wait_request("/")
    time.sleep(1.0)
    screen.choose_menu("Вид", "Обновить")
    server.wait_request("/", 2, timeout=30)


def test_a_killed_web_process_brings_the_page_back_by_itself(home, server, launch):
    write_settings(home, server.url)
    screen = launch()
    server.wait_request("/")
    screen.wait_document(lambda uri: uri.startswith(server.url))
    for pid in screen.app.web_processes():
        os.kill(pid, signal.SIGKILL)
    server.wait_request("/", 2, timeout=30)
    screen.wait_document(lambda uri: uri.startswith(server.url))


def test_an_unreachable_server_gets_the_error_page_and_both_ways_to_try_again(home, launch):
    port = free_port()
    url = f"http://127.0.0.1:{port}"
    write_settings(home, url)
    screen = launch()
    screen.wait_text("title", "Сервер недоступен", timeout=30)
    assert screen.text("address") == f"{url}/?client=desktop"
    assert screen.element("retry") is not None and screen.element("settings") is not None

    server = Recorder(port=port)
    try:
        screen.choose_menu("Вид", "Обновить")
        server.wait_request("/")
        screen.wait_document(lambda uri: uri.startswith(url))
        # Down again: the page from the error page's own button.
        server.stop()
        screen.choose_menu("Вид", "Обновить")
        screen.wait_text("title", "Сервер недоступен", timeout=30)
        server = Recorder(port=port)
        screen.press("retry")
        server.wait_request("/")
        screen.wait_document(lambda uri: uri.startswith(url))
    finally:
        server.stop()


def test_the_error_pages_settings_button_brings_the_form(home, launch):
    url = f"http://127.0.0.1:{free_port()}"
    write_settings(home, url)
    screen = launch()
    screen.wait_text("title", "Сервер недоступен", timeout=30)
    screen.press("settings")
    screen.wait_text("status", f"Сохранённый сервер: {url}. Можно указать другой адрес.")


@pytest.fixture
def self_signed(tmp_path):
    cert, key = tmp_path / "cert.pem", tmp_path / "key.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", str(key), "-out", str(cert)],
                   check=True, capture_output=True)
    return str(cert), str(key)


def test_an_untrusted_certificate_never_shows_the_page(home, launch, self_signed):
    server = Recorder(tls=self_signed)
    server.routes["/"] = page("<!doctype html><title>inbox</title><h1 id='secret'>inbox</h1>")
    try:
        write_settings(home, server.url)
        screen = launch()
        screen.wait_text("title", "Сертификату сервера нет доверия", timeout=30)
        assert "системного хранилища сертификатов" in screen.text("reason")
        screen.choose_menu("Вид", "Обновить")
        time.sleep(2.0)
        assert screen.text("title") == "Сертификату сервера нет доверия"
        assert screen.element("secret") is None
        # The handshake fails before any request is read.
        assert server.matching("/") == []
    finally:
        server.stop()
