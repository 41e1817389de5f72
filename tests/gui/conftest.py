"""Fixtures shared by the window tests: a throw-away user, a stand-in server,
and the app started for that user."""

import pytest

from harness import App, Home, Recorder, Screen, save_screenshot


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
def launch(home):
    """Starts the app for `home` and gives its Screen; the app is ended afterwards."""
    apps = []

    def start():
        app = App(home)
        apps.append(app)
        return Screen(app)

    yield start
    for app in apps:
        app.close()


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    # A failing test's apps are still up here (fixtures end after the report).
    outcome = yield
    report = outcome.get_result()
    if report.when == "call" and report.failed:
        save_screenshot(item.name)
