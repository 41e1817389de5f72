"""One app per profile: a second launch on the same profile brings the
running window forward and ends with 0, saying nothing; another profile runs
its own app; an app killed outright leaves nothing that blocks the next."""

import os

import pytest
from Xlib import X

from harness import App, Home, wait_for

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")


def within(x, window, node):
    """Whether `node` is `window` or lies inside it."""
    root = x.screen().root
    while node and node.id not in (0, root.id):
        if node.id == window.id:
            return True
        node = node.query_tree().parent
    return False


def focused(app, window):
    return within(app.x, window, app.x.get_input_focus().focus)


def on_top(app, window, other):
    order = [w.id for w in app.x.screen().root.query_tree().children]
    return order.index(window.id) > order.index(other.id)


def cover_screen(app):
    """Another window over the whole screen, holding the keyboard focus."""
    screen = app.x.screen()
    other = screen.root.create_window(0, 0, screen.width_in_pixels, screen.height_in_pixels, 0, screen.root_depth,
                                      background_pixel=screen.black_pixel)
    other.map()
    app.x.sync()
    other.set_input_focus(X.RevertToParent, X.CurrentTime)
    app.x.sync()
    return other


def test_a_second_launch_brings_the_running_window_forward_and_ends_with_0(home):
    first = App(home)
    others = []
    try:
        window = first.window()
        other = cover_screen(first)
        assert not focused(first, window) and on_top(first, other, window)

        second = App(home)
        others.append(second)
        assert second.wait() == 0
        assert (second.stdout, second.stderr) == ("", "")
        wait_for(lambda: focused(first, window), what="the running window to take the focus")
        assert on_top(first, window, other)
        assert first.proc.poll() is None and len(first._windows()) == 1
        other.destroy()

        # Another profile is another app, running beside it.
        elsewhere = Home()
        try:
            third = App(elsewhere)
            others.append(third)
            third.window()
            assert third.proc.poll() is None and first.proc.poll() is None
        finally:
            elsewhere.cleanup()
    finally:
        for app in others:
            app.close()
        first.close()


def test_after_the_running_app_is_killed_the_next_launch_runs_and_serves_the_one_after(home):
    killed = App(home)
    killed.window()
    killed.kill()

    again = App(home)
    try:
        again.window()
        later = App(home)
        try:
            assert later.wait() == 0
            assert (later.stdout, later.stderr) == ("", "")
        finally:
            later.close()
        assert again.proc.poll() is None and len(again._windows()) == 1
    finally:
        again.close()
        killed.close()
