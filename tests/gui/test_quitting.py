"""Quitting and closing keep the user's unsaved work: "Выход" and the close
button (WM_DELETE_WINDOW) give the page its "leave this page?" check, shown
by the window's own dialog in Russian whatever the locale, and end the app
with status 0 once the user leaves; staying keeps the app and its page. A
page caught in its script never keeps the user from quitting."""

import os
import re
import time

import pytest

from harness import (Screen, c_locale, click_at, one_dialog, page, russian_locale, send_keys, send_text,
                     shown_dialogs, wait_for, write_settings)

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")

# WebKit asks only a page the user has used, and only while it holds text.
COMPOSE = """<!doctype html><title>compose</title>
<textarea id="body" style="width: 90%; height: 300px" autofocus></textarea>
<script>
addEventListener("beforeunload", (event) => {
  if (!document.getElementById("body").value) return;
  navigator.sendBeacon("/asked");
  event.preventDefault();
  event.returnValue = "";
});
fetch("/ready");
</script>"""

HUNG = """<!doctype html><title>inbox</title><p>inbox</p>
<script>
addEventListener("load", () => setTimeout(() => { navigator.sendBeacon("/hanging"); for (;;) {} }, 200));
</script>"""

# The deadline for a page to answer, with room to spare: waited out only to
# see that nothing ends the app while the check is up or after staying.
PAST_THE_DEADLINE = 3.0 + 2.0


def start(launch, server, body, env=None):
    server.routes["/"] = page(body)
    write_settings(launch.home, server.url)
    return launch.app(env=env)


def write_unsaved_text(app, server):
    window = app.window()
    server.wait_request("/ready")
    click_at(window, 300, 150)
    send_text("unsaved text", delay=20)
    return window


def quit_from_menu(app):
    app.menu_keys("Down", "Down")  # velmora → (Настройки сервера…, separator) Выход


def test_quit_gives_the_page_its_check_and_ends_with_0_when_the_user_leaves(home, server, launch):
    app = start(launch, server, COMPOSE)
    write_unsaved_text(app, server)
    quit_from_menu(app)
    server.wait_request("/asked")
    time.sleep(PAST_THE_DEADLINE)
    assert app.proc.poll() is None  # the check waits for the user
    send_keys("Return")  # "leave", the dialog's default
    assert app.wait() == 0


def test_the_close_button_asks_too_staying_keeps_the_app_and_asking_again_starts_over(home, server, launch):
    app = start(launch, server, COMPOSE)
    window = write_unsaved_text(app, server)
    app.close_window(window)
    server.wait_request("/asked")
    send_keys("Escape")  # stay
    time.sleep(PAST_THE_DEADLINE)
    assert app.proc.poll() is None
    assert len(app._windows()) == 1

    app.close_window(window)
    server.wait_request("/asked", 2)
    send_keys("Return")
    assert app.wait() == 0


def test_a_second_quit_while_the_check_is_shown_ends_the_app(home, server, launch):
    app = start(launch, server, COMPOSE)
    write_unsaved_text(app, server)
    quit_from_menu(app)
    server.wait_request("/asked")
    quit_from_menu(app)
    assert app.wait() == 0


@pytest.mark.parametrize("how", ["menu", "close button"])
def test_a_page_caught_in_its_script_never_keeps_the_user(home, server, launch, how):
    app = start(launch, server, HUNG)
    window = app.window()
    server.wait_request("/hanging")
    if how == "menu":
        quit_from_menu(app)
    else:
        app.close_window(window)
    assert app.wait() == 0


@pytest.mark.parametrize("locale", [c_locale, russian_locale], ids=["C", "ru_RU"])
def test_the_check_asks_in_the_apps_own_russian_whatever_the_locale(home, server, launch, locale):
    app = start(launch, server, COMPOSE, env=locale(home))
    write_unsaved_text(app, server)
    screen = Screen(app)
    quit_from_menu(app)
    server.wait_request("/asked")
    title, texts, buttons = one_dialog(screen, "the leave check")
    assert title == "Страница 127.0.0.1 сообщает"
    assert texts == ["Покинуть страницу?", "Введённые данные могут не сохраниться."]
    assert buttons == ["Остаться", "Покинуть"]
    assert not re.search("[A-Za-z]", " ".join([title, *texts, *buttons]))
    send_keys("Escape")  # stay
    wait_for(lambda: not shown_dialogs(screen), what="the check to go")
    time.sleep(PAST_THE_DEADLINE)
    assert app.proc.poll() is None
    quit_from_menu(app)
    server.wait_request("/asked", 2)
    one_dialog(screen, "the check again")
    send_keys("Return")  # "Покинуть", the default
    assert app.wait() == 0
