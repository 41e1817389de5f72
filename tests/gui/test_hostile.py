"""What a hostile or broken server can still try against the window: a print
dialog in a loop, a dialog after the user stayed on a page, a way onto the
app's own connection page, pop-outs sent to other origins, one click that
opens two windows, pop-outs sharing a process the main window ends, and first
answers that are no page at all. Each must leave the user in charge."""

import os
import re
import time
from urllib.parse import unquote

import pytest

from harness import (Screen, c_locale, click_at, install_opener, one_dialog, opened, page, send_keys, send_text,
                     shown_dialogs, wait_for, write_settings)

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")

MAIL = "<!doctype html><meta charset='utf-8'><title>mail</title>"
FULL = "<style>html, body { margin: 0; height: 100% } button { position: fixed; inset: 0 }</style>"


def with_pop_out(launch, server, opener_script, compose_body):
    """Starts the app on a page whose click runs `opener_script` (which opens
    /compose), clicks it, and gives the app, its main window and the pop-out
    once /compose has loaded."""
    server.routes["/"] = page(MAIL + FULL + f"<button onclick=\"{opener_script}\">open</button>"
                                            "<script>fetch('/ready')</script>")
    server.routes["/compose"] = page(MAIL + compose_body + "<script>fetch('/composing')</script>")
    write_settings(launch.home, server.url)
    app = launch.app()
    main = app.window()
    server.wait_request("/ready")
    click_at(main, 300, 150)
    server.wait_request("/composing")
    popup = wait_for(lambda: next((w for w in app._windows() if w.id != main.id), None), what="the pop-out")
    return app, main, popup


def print_dialogs(screen):
    return screen.read(lambda: [n for n in screen.toplevels() if n.get_role_name() == "dialog"
                                and n.get_name() == "Print" and "showing" in screen.states(n)])


def test_a_page_printing_in_a_loop_gets_one_dialog_per_input_and_the_menu_stays(home, server, launch):
    server.routes["/"] = page(MAIL + FULL + "<button>mail</button><script>setInterval(() => { print(); "
                                            "fetch('/asked', {method: 'POST'}) }, 200)</script>")
    write_settings(home, server.url)
    screen = launch(env=c_locale(home))
    app = screen.app
    window = app.window()
    wait_for(lambda: print_dialogs(screen), what="the first print dialog")
    screen.key("Escape")
    wait_for(lambda: not print_dialogs(screen), what="the dialog to close")
    asked = len(server.matching("/asked"))
    server.wait_request("/asked", asked + 10)  # two seconds more of asking
    assert not print_dialogs(screen)
    # The user's click is an input: the page's next request is honoured once.
    click_at(window, 300, 150)
    wait_for(lambda: print_dialogs(screen), what="the dialog after a click")
    screen.key("Escape")
    wait_for(lambda: not print_dialogs(screen), what="the dialog to close again")
    quits = app.menu_keys("Down", "Down")  # velmora → Выход
    assert app.wait() == 0, quits


COMPOSE = """<textarea id="body" style="width: 90%; height: 300px" autofocus></textarea>
<script>
addEventListener("beforeunload", (event) => {
  if (!document.getElementById("body").value) return;
  navigator.sendBeacon("/asked");
  setTimeout(() => { fetch("/alerting"); alert("Черновик сохранён"); fetch("/alert-done"); }, 1500);
  event.preventDefault();
  event.returnValue = "";
});
fetch("/ready");
</script>"""


def test_staying_on_a_page_after_its_check_gives_it_its_dialogs_back(home, server, launch):
    server.routes["/"] = page(MAIL + COMPOSE)
    write_settings(home, server.url)
    app = launch.app()
    window = app.window()
    server.wait_request("/ready")
    click_at(window, 300, 150)
    send_text("unsaved", delay=20)
    app.menu_keys("Right", "Down")  # Вид → Обновить
    server.wait_request("/asked")
    send_keys("Escape")  # stay
    server.wait_request("/alerting")
    time.sleep(0.5)
    send_keys("Return")  # the alert, shown and answered
    server.wait_request("/alert-done")
    assert len(server.matching("/")) == 1


def test_no_page_frame_or_opener_takes_a_window_to_the_connection_page(home, server, other_server, launch):
    frame_page = FULL + ("<button onclick=\"fetch('" + server.url + "/frame-tried', {mode: 'no-cors'}); "
                         "top.location = 'app://localhost/index.html?setup=1'\">frame</button>")
    other_server.routes["/frame"] = page(MAIL + frame_page)
    server.routes["/"] = page(
        MAIL + "<style>iframe { position: fixed; left: 0; top: 200px; width: 600px; height: 200px }</style>"
        "<button id='go' style='width: 600px; height: 150px' onclick=\"location.href = "
        "'app://localhost/index.html?setup=1'; setTimeout(() => fetch('/stayed'), 1500)\">go</button>"
        f"<iframe src='{other_server.url}/frame'></iframe>"
        "<script>fetch('/ready'); location.replace('app://localhost/index.html?setup=1')</script>")
    write_settings(home, server.url)
    screen = launch()
    app = screen.app
    window = app.window()
    server.wait_request("/ready")
    other_server.wait_request("/frame")
    click_at(window, 300, 70)  # the page's own link, clicked
    server.wait_request("/stayed")
    click_at(window, 300, 320)  # the other origin's frame, clicked
    server.wait_request("/frame-tried")
    time.sleep(1.5)
    assert screen.document_uri().startswith(server.url)
    assert screen.element("serverForm") is None
    assert len(server.matching("/")) == 1


def test_a_pop_out_cannot_send_its_opener_to_the_connection_page(home, server, launch):
    app, main, popup = with_pop_out(launch, server, "window.open('/compose')", FULL + (
        "<button onclick=\"fetch('/tried'); opener.location = 'app://localhost/index.html?setup=1'\">go</button>"))
    screen = Screen(app)
    time.sleep(0.5)
    click_at(popup, 40, 400)
    server.wait_request("/tried")
    time.sleep(1.5)
    assert screen.element("serverForm") is None
    assert len(server.matching("/")) == 1


def test_the_error_pages_settings_in_a_pop_out_bring_the_main_window_with_the_form(home, server, launch):
    server.routes["/gone"] = lambda handler, record: None  # closed with no answer
    app, main, popup = with_pop_out(launch, server, "window.open('/compose')",
                                    "<p>compose</p><script>setTimeout(() => location.href = '/gone', 500)</script>")
    screen = Screen(app)
    server.wait_request("/gone")
    settings = wait_for(lambda: screen.element("settings"), what="the error page in the pop-out")
    screen.click(settings)
    screen.wait_text("status", f"Сохранённый сервер: {server.url}. Можно указать другой адрес.")
    assert len(app._windows()) == 2 and popup.id in [w.id for w in app._windows()]


def test_a_pop_out_sent_to_another_origin_hands_it_to_the_browser_and_stays(home, server, other_server, launch):
    log = install_opener(home, ["x-scheme-handler/http", "x-scheme-handler/https"])
    elsewhere = other_server.url + "/news"
    server.routes["/"] = page(MAIL + FULL + "<button onclick=\"window.open('/redirect')\">open</button>"
                                            "<script>fetch('/ready')</script>")
    server.routes["/redirect"] = lambda handler, record: (302, {"Location": elsewhere}, "")
    write_settings(home, server.url)
    app = launch.app()
    main = app.window()
    server.wait_request("/ready")
    click_at(main, 300, 150)
    wait_for(lambda: opened(log) == [elsewhere], what="the browser to get the address")
    time.sleep(1.0)
    assert len(app._windows()) == 1  # the pop-out never showed a page, so it went


def test_one_click_in_a_pop_out_opens_one_window_across_the_app(home, server, launch):
    app, main, popup = with_pop_out(launch, server, "window.open('/compose')",
                                    FULL + "<button onclick=\"window.open('/a'); opener.open('/b')\">two</button>")
    time.sleep(0.5)
    click_at(popup, 40, 400)
    wait_for(lambda: server.matching("/a") or server.matching("/b"), what="one window")
    time.sleep(1.5)
    assert len(server.matching("/a")) + len(server.matching("/b")) == 1
    assert len(app._windows()) == 3


def test_pop_outs_come_back_when_the_main_window_ends_the_process_they_share(home, server, launch):
    app, main, popup = with_pop_out(launch, server, "window.open('/compose'); setTimeout(() => { for (;;) {} }, 1500)",
                                    "<p>compose</p>")
    time.sleep(2.0)  # the main page (and the pop-out with it) hangs now
    # The pop-out has the keys: the menu is chosen with the pointer.
    Screen(app).choose_menu("Вид", "Обновить")
    server.wait_request("/", 2, timeout=30)
    server.wait_request("/composing", 2, timeout=30)
    assert len(app._windows()) == 2


@pytest.mark.parametrize("answer,title", [
    ("refused port", "Этот адрес не ведёт к веб-интерфейсу"),
    ("no content", "Сервер не вернул страницу"),
    ("attachment", "Сервер не вернул страницу"),
    ("closed", "Сервер недоступен"),
])
def test_a_first_answer_that_is_no_page_gets_the_error_page(home, server, launch, answer, title):
    if answer == "refused port":
        write_settings(home, "http://127.0.0.1:993")
    else:
        server.routes["/"] = {
            "no content": lambda h, r: (204, {}, ""),
            "attachment": lambda h, r: (200, {"Content-Type": "application/zip",
                                              "Content-Disposition": "attachment; filename=inbox.zip"}, b"PK"),
            "closed": lambda h, r: None,
        }[answer]
        write_settings(home, server.url)
    screen = launch()
    screen.wait_text("title", title, timeout=30)
    if answer == "refused port":
        assert "Порт 993 — это порт почтовой программы" in screen.text("reason")
    assert not any((home.downloads).iterdir())


def english(*texts):
    return re.findall("[A-Za-z]+", " ".join(texts))


# What the page asks, what the user does, and what the page then hears.
SCRIPT_DIALOGS = {
    "alert": ("alert('Письмо отправлено')", ["ОК"], ["Return"], "undefined"),
    "confirm": ("confirm('Удалить письмо?')", ["Отмена", "ОК"], ["Escape"], "false"),
    "prompt": ("prompt('Тема письма', 'Отчёт')", ["Отмена", "ОК"], ["End", "space", "2", "Return"], "Отчёт 2"),
}


@pytest.mark.parametrize("kind", SCRIPT_DIALOGS)
def test_a_pages_dialogs_speak_russian_and_name_its_host_under_the_c_locale(home, server, launch, kind):
    call, buttons, keys, heard = SCRIPT_DIALOGS[kind]
    server.routes["/"] = page(MAIL + FULL + f"<button onclick=\"fetch('/heard?' + "
                                            f"encodeURIComponent(String({call})))\">ask</button>"
                                            "<script>fetch('/ready')</script>")
    write_settings(home, server.url)
    screen = launch(env=c_locale(home))
    server.wait_request("/ready")
    click_at(screen.app.window(), 300, 150)
    title, texts, shown = one_dialog(screen)
    assert title == "Страница 127.0.0.1 сообщает"
    assert call.split("'")[1] in texts
    assert shown == buttons and not english(title, *shown)
    send_keys(*keys)
    assert unquote(server.wait_request("/heard")[0]["raw_query"]) == heard
    assert not shown_dialogs(screen)


@pytest.mark.parametrize("field, title, buttons", [
    ("<input type='file'>", "Выбор файла", ["Отмена", "Открыть"]),
    ("<input type='file' multiple>", "Выбор файлов", ["Отмена", "Открыть"]),
    ("<input type='color'>", "Выбор цвета", ["Отмена", "Выбрать"]),
])
def test_a_fields_chooser_is_titled_and_answered_in_russian(home, server, launch, field, title, buttons):
    server.routes["/"] = page(MAIL + "<style>input { position: fixed; inset: 0; width: 100%; height: 100% }</style>"
                              + field + "<script>fetch('/ready')</script>")
    write_settings(home, server.url)
    screen = launch(env=c_locale(home))
    server.wait_request("/ready")
    click_at(screen.app.window(), 300, 150)
    shown_title, _, shown_buttons = one_dialog(screen, "the chooser")
    assert shown_title == title
    assert all(b in shown_buttons for b in buttons)
    assert not {"Cancel", "Open", "Select"} & set(shown_buttons)
    send_keys("Escape")
    wait_for(lambda: not shown_dialogs(screen), what="the chooser to go")
    if "file" in field:
        # Answered: the field asks again at the next click.
        click_at(screen.app.window(), 300, 150)
        assert one_dialog(screen, "the chooser again")[0] == title
