"""Printing: a page's window.print() and the window's Ctrl+P open GTK's
print dialog over the window; printing to a file gives the page as a PDF."""

import os

import pytest

from harness import c_locale, page, wait_for, write_settings

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")

PAGE = """<!doctype html><meta charset="utf-8"><title>mail</title>
<h1>Письмо</h1><p>Текст письма, который уходит на печать.</p>
<button id="print" onclick="print(); fetch('/printed')">Печать</button>
<script>fetch("/ready")</script>"""


def print_dialog(screen, app, window):
    """The print dialog, once it shows, after checking that it belongs to `window`."""
    # A top-level of the app, beside its window: no need to walk the page.
    dialog = wait_for(lambda: screen.read(lambda: next((n for n in screen.toplevels() if n.get_role_name() == "dialog"
                                                        and n.get_name() == "Print" and "showing" in screen.states(n)),
                                                       None)),
                      what="the print dialog")
    # The app's only window that stands over another is the dialog.
    over = wait_for(lambda: [w for w in app._windows() if w.get_wm_transient_for() is not None],
                    what="the dialog's window")
    assert [w.get_wm_transient_for().id for w in over] == [window.id]
    return dialog


def find_in(screen, dialog, role, name):
    return wait_for(lambda: screen.read(lambda: next((n for n in screen.nodes_under(dialog) if n.get_role_name() == role
                                                      and n.get_name() == name and "enabled" in screen.states(n)),
                                                     None)),
                    what=f"the dialog's {role} {name!r}")


def test_page_and_ctrl_p_print_through_the_dialog_over_the_window(home, server, launch):
    documents = home.root / "Documents"
    documents.mkdir()
    with open(home.config / "user-dirs.dirs", "a") as dirs:
        dirs.write(f'XDG_DOCUMENTS_DIR="{documents}"\n')
    server.routes["/"] = page(PAGE)
    write_settings(home, server.url)
    screen = launch(env=c_locale(home))
    app = screen.app
    window = app.window()
    server.wait_request("/ready")

    # The page's own print button.
    screen.press("print")
    dialog = print_dialog(screen, app, window)
    screen.click(find_in(screen, dialog, "table cell", "Print to File"))
    screen.click(find_in(screen, dialog, "push button", "Print"))
    server.wait_request("/printed")  # the page's script goes on
    pdf = documents / "output.pdf"
    wait_for(lambda: pdf.exists() and pdf.stat().st_size > 1000, what="the printed file")
    assert pdf.read_bytes().startswith(b"%PDF-")

    # The window's own key prints the page as shown; cancelled, nothing more comes out.
    screen.key("ctrl+p")
    dialog = print_dialog(screen, app, window)
    screen.click(find_in(screen, dialog, "push button", "Cancel"))
    wait_for(lambda: len(app._windows()) == 1, what="the dialog to close")
    assert sorted(p.name for p in documents.iterdir()) == ["output.pdf"]


OPENER = """<!doctype html><meta charset="utf-8"><title>mail</title>
<style>html, body { margin: 0; height: 100% } button { position: fixed; inset: 0 }</style>
<button id="open" onclick="window.open('/message')">Открыть письмо</button>
<script>fetch("/ready-main")</script>"""


def test_a_secondary_windows_page_prints_through_the_dialog_over_that_window(home, server, launch):
    server.routes["/"] = page(OPENER)
    server.routes["/message"] = page(PAGE)
    write_settings(home, server.url)
    screen = launch(env=c_locale(home))
    app = screen.app
    main = app.window()
    server.wait_request("/ready-main")
    screen.press("open")
    server.wait_request("/ready")
    popup = wait_for(lambda: next((w for w in app._windows() if w.id != main.id), None), what="the popup")

    screen.press("print")
    dialog = print_dialog(screen, app, popup)
    screen.click(find_in(screen, dialog, "push button", "Cancel"))
    server.wait_request("/printed")
