"""One app per profile: a second launch on the same profile brings the
running window forward and ends with 0, saying nothing; another profile runs
its own app; an app killed outright leaves nothing that blocks the next."""

import os

import pytest

from harness import Home, wait_for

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


@pytest.fixture
def elsewhere():
    """Another profile."""
    h = Home()
    yield h
    h.cleanup()


def test_a_second_launch_brings_the_running_window_forward_and_ends_with_0(elsewhere, launch):
    first = launch.app()
    window = first.window()
    other = first.cover_screen()
    assert not focused(first, window) and on_top(first, other, window)

    second = launch.app()
    assert second.wait() == 0
    assert (second.stdout, second.stderr) == ("", "")
    wait_for(lambda: focused(first, window), what="the running window to take the focus")
    assert on_top(first, window, other)
    assert first.proc.poll() is None and len(first._windows()) == 1
    other.destroy()

    # Another profile is another app, running beside it.
    third = launch.app(home=elsewhere)
    third.window()
    assert third.proc.poll() is None and first.proc.poll() is None


def test_after_the_running_app_is_killed_the_next_launch_runs_and_serves_the_one_after(launch):
    killed = launch.app()
    killed.window()
    killed.kill()

    again = launch.app()
    again.window()
    later = launch.app()
    assert later.wait() == 0
    assert (later.stdout, later.stderr) == ("", "")
    later.close()
    assert again.proc.poll() is None and len(again._windows()) == 1
