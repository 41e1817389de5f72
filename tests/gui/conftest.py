"""Fixtures shared by the window tests: a throw-away user and a stand-in server."""

import pytest

from harness import Home, Recorder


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
