"""The window's first page: it is held back until it knows where the window
goes, yet a slow server never leaves the user with an empty window, a first
start gets its form with the caret in the field, and setup mode its form at
once. What shows is read from the accessibility tree: only what the window
shows has a place there that is "showing"."""

import os
import threading

import pytest

from harness import wait_for, write_settings

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")

ASKING = "Введите адрес сервера, чтобы начать."


def shown(screen, dom_id):
    node = screen.element(dom_id)
    return node is not None and "showing" in screen.states(node)


def test_a_slow_server_gets_the_connecting_page_on_screen_while_it_answers(home, server, launch):
    answer = threading.Event()

    def slow(handler, record):
        answer.wait(60)
        return 200, {"Content-Type": "text/html; charset=utf-8"}, "<!doctype html><title>mail</title><h1>mail</h1>"
    server.routes["/"] = slow
    write_settings(home, server.url)
    try:
        screen = launch()
        server.wait_request("/")
        # The server has not answered: what the window shows is the app's page.
        screen.wait_text("status", f"Подключаемся к {server.url}…")
        wait_for(lambda: shown(screen, "status"), what="the status line on screen")
        assert not answer.is_set()
        assert screen.document_uri() == "app://localhost/index.html"
    finally:
        answer.set()
    screen.wait_document(lambda uri: uri.startswith(server.url))

    # Setup mode from the menu shows the form at once, the saved address in it.
    screen.choose_menu("velmora", "Настройки сервера…")
    screen.wait_text("status", f"Сохранённый сервер: {server.url}. Можно указать другой адрес.")
    wait_for(lambda: shown(screen, "serverUrl"), what="the form on screen")
    screen.wait_focused("serverUrl")


def test_a_first_start_shows_the_form_with_the_caret_in_the_field(home, launch):
    screen = launch()
    screen.wait_text("status", ASKING)
    wait_for(lambda: shown(screen, "serverUrl"), what="the form on screen")
    screen.wait_focused("serverUrl")
    # Typed without a click: the keys go straight into the field.
    screen.type("mail")
    wait_for(lambda: screen.text("serverUrl") == "mail", what="the typed text in the field")
