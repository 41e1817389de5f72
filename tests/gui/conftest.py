"""Fixtures shared by the window tests: a throw-away user, stand-in servers,
and the apps started for that user."""

import pytest

from harness import Home, Launcher, Recorder, save_screenshot


@pytest.fixture
def home():
    h = Home()
    yield h
    h.cleanup()


@pytest.fixture
def server():
    s = Recorder()
    yield s
    s.stop()


@pytest.fixture
def other_server():
    """Another stand-in server: another port, another origin."""
    s = Recorder()
    yield s
    s.stop()


@pytest.fixture
def launch(home):
    """Starts apps, for `home` unless told otherwise, and ends every one of
    them after the test (see harness.Launcher): `launch()` gives the app's
    Screen, `launch.app()` the App itself. Ask for it after the fixtures that
    the apps use (servers, buses), so that the apps end before those do."""
    launcher = Launcher(home)
    yield launcher
    launcher.close()


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    # A failing test's apps are still up here (fixtures end after the report).
    outcome = yield
    report = outcome.get_result()
    if report.when == "call" and report.failed:
        save_screenshot(item.name)
