"""The company's default address, as an administrator leaves it in
ru.velmora.desktop/desktop.json along $XDG_CONFIG_DIRS: a user without a
settings file of their own starts straight onto that server; a user's own
file (an address, or the address forgotten) always rules; a company file
that is no small regular file with an address gives the first-start form at
once."""

import json
import os

import pytest

from harness import IDENTIFIER, write_settings

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")

ASKING = "Введите адрес сервера, чтобы начать."


class Machine:
    """The machine's configuration directories, as $XDG_CONFIG_DIRS lists them."""

    def __init__(self, home):
        self.dirs = [home.root / "etc" / "company", home.root / "etc" / "xdg"]
        self.env = dict(home.env(), XDG_CONFIG_DIRS=":".join(str(d) for d in self.dirs))

    def file(self, index=0):
        path = self.dirs[index] / IDENTIFIER / "desktop.json"
        path.parent.mkdir(parents=True, exist_ok=True)
        return path

    def put(self, server_url, index=0):
        self.file(index).write_text(json.dumps({"server_url": server_url}))


@pytest.fixture
def machine(home):
    return Machine(home)


def test_without_a_settings_file_the_first_start_goes_to_the_company_server(home, server, machine, launch):
    machine.put(server.url + "/")
    launch.app(env=machine.env)
    assert server.wait_request("/")[0]["raw_query"] == "client=desktop"
    assert not home.settings_file.exists(), "the default is read, not copied"


def test_the_users_own_address_wins(home, server, other_server, machine, launch):
    company = other_server
    machine.put(company.url)
    write_settings(home, server.url)
    launch.app(env=machine.env)
    server.wait_request("/")
    assert company.requests == []


def test_after_forgetting_the_address_the_user_is_asked_again(home, server, machine, launch):
    machine.put(server.url)
    screen = launch(env=machine.env)
    server.wait_request("/")
    screen.wait_document(lambda uri: uri.startswith(server.url))

    screen.choose_menu("velmora", "Настройки сервера…")
    screen.wait_text("status", f"Сохранённый сервер: {server.url}. Можно указать другой адрес.")
    screen.press("resetBtn")
    screen.wait_text("status", "Сохранённый адрес удалён. Укажите новый сервер.")
    assert home.settings_file.read_text() == '{\n  "server_url": null\n}'
    screen.app.close()

    screen = launch(env=machine.env)
    screen.wait_text("status", ASKING)
    assert screen.text("serverUrl") == ""
    assert len(server.matching("/")) == 1
    assert json.loads(machine.file().read_text()) == {"server_url": server.url}, "the company file stays as it was"


def fifo(path):
    os.mkfifo(path)


def huge(path):
    with open(path, "wb") as f:
        f.truncate(500 * 1024 * 1024)


def garbage(path):
    path.write_bytes(b"\x7fELF\x02\x01\x01\x00" + bytes(range(256)) * 4)


@pytest.mark.parametrize("make", [fifo, huge, garbage])
def test_a_company_file_that_is_no_settings_file_gives_the_form_at_once(home, server, machine, launch, make):
    make(machine.file(0))
    # A good file further down the list does not count: the first one found does.
    machine.put(server.url, index=1)
    screen = launch(env=machine.env)
    screen.wait_text("status", ASKING)
    assert screen.text("serverUrl") == ""
    assert server.requests == []
