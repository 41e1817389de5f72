"""The window tests' one way of reading the accessibility tree: a walk that
meets a node going away (a page replaced, its web process swapped) is read
again from the start, while an app that has exited fails the test at once,
with what the app wrote."""

import os
import signal

import pytest
from gi.repository import GLib

from harness import AppExited, Launcher, Screen, TreeChanged, process_name, wait_for

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="needs a display (run under Xvfb)")


def atspi_error(message, code=1):
    return GLib.Error.new_literal(GLib.quark_from_string("atspi_error"), message, code)


class RunningApp:
    def check_running(self):
        pass


def screen_of(app):
    screen = Screen.__new__(Screen)  # the reading alone: no window needed
    screen.app = app
    return screen


def test_a_walk_that_meets_a_node_going_away_is_read_again_and_other_errors_are_not():
    screen = screen_of(RunningApp())
    for vanished in (atspi_error("The application no longer exists", code=0),
                     atspi_error("Unknown object '/org/a11y/webkit/accessible/7'"),
                     atspi_error('Method "Get" with signature "ss" on interface "org.freedesktop.DBus.Properties" '
                                 "could not be processed as object /org/a11y/atspi/accessible/37 does not exist"),
                     atspi_error("No such interface “org.a11y.atspi.Accessible” on object at path /a/7")):
        tries = []

        def reading():
            tries.append(1)
            if len(tries) < 3:
                raise vanished
            return "read whole"
        assert screen.read(reading) == "read whole"
        assert len(tries) == 3

    # A missing interface of a node that is there, or a fault of the test's
    # own, is no change of the tree: it comes up at once.
    for error in (atspi_error("No such interface “org.a11y.atspi.Text” on object at path /a/7"), KeyError("id")):
        tries = []

        def failing():
            tries.append(1)
            raise error
        with pytest.raises(type(error)):
            screen.read(failing)
        assert len(tries) == 1

    # A tree that never settles is a failure, not a hang.
    def restless():
        raise TreeChanged()
    with pytest.raises(AssertionError, match="kept changing"):
        screen.read(restless, patience=0.3)


def test_an_app_that_exited_fails_the_reading_at_once_with_its_output(launch):
    screen = launch()
    app = screen.app
    assert screen.toplevels()
    os.killpg(app.proc.pid, signal.SIGKILL)
    app.proc.wait()
    with pytest.raises(AppExited, match="exited with status -9") as failure:
        screen.find(lambda n: n.get_role_name() == "menu bar", "the menu bar", timeout=600)
    assert "its standard error" in str(failure.value)


def test_the_launcher_starts_each_app_as_asked_and_ends_every_one(home):
    launcher = Launcher(home)
    said = 'echo "$HOME $EXTRA $0"; exec sleep 600'
    first = launcher.app(binary="/bin/sh", args=("-c", said, "first"), env=dict(home.env(), EXTRA="given"))
    second = launcher.app(binary="/bin/sh", args=("-c", said, "second"))
    for app in (first, second):
        wait_for(lambda: process_name(app.proc.pid) == "sleep", what="the shell to have spoken")
    launcher.close()
    assert first.proc.returncode == second.proc.returncode == -signal.SIGKILL
    # What each wrote is kept past its end.
    first.end()
    second.end()
    assert (first.stdout, second.stdout) == (f"{home.root} given first\n", f"{home.root}  second\n")
