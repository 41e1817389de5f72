"""The user's journeys through the real app: first start, refused addresses,
later starts, the menu. The window is driven with the keyboard and the mouse;
what the page shows is read from the accessibility tree."""

import os

import pytest

from harness import write_settings

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")

PAGE = "app://localhost/index.html"
ASKING = "Введите адрес сервера, чтобы начать."


def settings_text(url):
    value = "null" if url is None else f'"{url}"'
    return '{\n  "server_url": ' + value + "\n}"


def submit_address(screen, typed):
    screen.wait_focused("serverUrl")
    screen.type(typed)
    screen.key("Return")


def test_first_start_stores_the_typed_address_and_opens_the_server(home, server, launch):
    screen = launch()
    screen.wait_text("status", ASKING)
    assert screen.text("serverUrl") == ""

    submit_address(screen, f"  {server.url}/  ")

    request = server.wait_request("/")[0]
    assert request["raw_query"] == "client=desktop"
    assert home.settings_file.read_bytes() == settings_text(server.url).encode()


def test_refused_addresses_store_nothing_and_show_the_rule(home, server, launch):
    screen = launch()
    screen.wait_text("status", ASKING)
    typed = f" http://user:secret@127.0.0.1:{server.server_address[1]}/"
    submit_address(screen, typed)
    screen.wait_text("status", "Не указывайте логин/пароль прямо в адресе сервера")
    assert screen.text("serverUrl") == typed

    # An empty field reaches the native side as "https:".
    screen.key("ctrl+a", "BackSpace", "Return")
    screen.wait_text("status", "Некорректный адрес. Пример: https://mail.company.ru")

    assert screen.document_uri() == PAGE
    assert not home.settings_file.exists()
    assert server.requests == []


def test_second_start_goes_to_the_saved_server_at_once(home, server, launch):
    write_settings(home, server.url)
    launch()
    request = server.wait_request("/")[0]
    assert request["raw_query"] == "client=desktop"
    assert home.settings_file.read_text() == settings_text(server.url)


def test_server_settings_brings_back_the_page_to_change_or_forget_the_address(home, server, launch):
    write_settings(home, server.url)
    screen = launch()
    server.wait_request("/")
    screen.wait_document(lambda uri: uri.startswith(server.url))

    screen.choose_menu("velmora", "Настройки сервера…")
    screen.wait_text("status", f"Сохранённый сервер: {server.url}. Можно указать другой адрес.")
    assert screen.document_uri() == PAGE + "?setup=1"
    assert screen.text("serverUrl") == server.url
    assert len(server.matching("/")) == 1

    screen.press("resetBtn")
    screen.wait_text("status", "Сохранённый адрес удалён. Укажите новый сервер.")
    assert screen.text("serverUrl") == ""
    assert home.settings_file.read_text() == settings_text(None)


def test_reload_view_requests_the_server_page_again(home, server, launch):
    write_settings(home, server.url)
    screen = launch()
    server.wait_request("/")
    screen.wait_document(lambda uri: uri.startswith(server.url))

    screen.choose_menu("Вид", "Обновить")
    again = server.wait_request("/", 2)[1]
    assert again["raw_query"] == "client=desktop"


def test_the_menu_bar_holds_the_apps_menu_and_quit_ends_with_status_0(home, launch):
    screen = launch()
    screen.wait_text("status", ASKING)
    assert screen.menu_bar() == [
        ("velmora", [("Настройки сервера…", ""), None, ("Выход", "")]),
        ("Вид", [("Обновить", "")]),
    ]

    screen.choose_menu("velmora", "Выход")
    assert screen.app.wait() == 0
    assert screen.app.stderr == ""


def test_a_broken_settings_file_gives_the_first_start_form_and_is_replaced(home, server, launch):
    broken = '{"server_url": "http://old.example'
    home.settings_file.parent.mkdir(parents=True)
    home.settings_file.write_text(broken)

    screen = launch()
    screen.wait_text("status", ASKING)
    assert screen.text("serverUrl") == ""
    assert home.settings_file.read_text() == broken

    submit_address(screen, server.url)
    server.wait_request("/")
    assert home.settings_file.read_text() == settings_text(server.url)
