"""The scenarios that every console plays (tests/scenarios.json) in a real terminal: whole games, buying, the
play-again question and the end, keys typed ahead, characters beyond ASCII and the editing keys."""

import unittest

import scenarios
from harness import TerminalTestCase


@scenarios.tests_for("posix")
class Scenarios(scenarios.InTerminal, TerminalTestCase):
    KEYS = scenarios.TmuxKeys


if __name__ == "__main__":
    unittest.main()
