"""The scenarios of tests/scenarios.json, played on a console that brings only how it types a key and how it shows a
screen: a tmux pane here (TmuxKeys), wine's console in a pane in tests/windows. A test class gets one test for each
scenario from the class decorator tests_for, and plays it in a terminal with InTerminal."""

import json
import os
import re
import time
import unittest

import screens
from harness import ROOT

FILE = os.path.join(ROOT, "tests", "scenarios.json")

with open(FILE, encoding="utf-8") as _file:
    DATA = json.load(_file)
SCENARIOS = DATA["scenarios"]
KEY_NAMES = frozenset(DATA["key names"])
MODIFIERS = ("Ctrl+", "Alt+", "Shift+")
HUNTS = {"hunt not close": screens.HUNT_NOT_CLOSE, "hunt no spear": screens.HUNT_NO_SPEAR,
         "hunt won": screens.HUNT_WON}


def named(name):
    """The scenario of that name."""
    return next(scenario for scenario in SCENARIOS if scenario["name"] == name)


def text(value):
    """A text of the file: a string, or a list of strings joined."""
    return value if isinstance(value, str) else "".join(value)


def is_key(item):
    """True when an item of a step's keys names a key; any other item is text to type."""
    return isinstance(item, str) and (item in KEY_NAMES or item.startswith(MODIFIERS))


def size(scenario):
    """The screen's (width, height) that the scenario is played on."""
    width, height = scenario.get("size", (80, 25))
    return width, height


def ending(scenario):
    """The status that the scenario's last answer ends the program with, or None when it leaves the program running."""
    return scenario["steps"][-1].get("ends")


def screen(expected):
    """The rows of a screen as an expect of the file gives it, and the cursor awaited on it."""
    if "rows" in expected:
        return expected["rows"], tuple(expected["cursor"])
    kind, held = expected["screen"], expected.get("held", ())
    if kind == "menu":
        rows = screens.menu(held)
    elif kind == "cave":
        rows = screens.cave(expected["shells"], held)
    elif kind == "not enough":
        rows = screens.not_enough(expected["shells"], held, expected["answer"])
    else:
        rows = HUNTS[kind]
    return rows, screens.prompt_cursor(rows)


def line_screen(scenario, line, at):
    """The rows and the cursor of a line being edited: the rows above it, then the prompt and the line wrapped at the
    screen's width, the cursor on the cell of the edit position."""
    width, _ = size(scenario)
    above = scenario.get("above") or screens.menu()[:-1]
    shown = screens.PROMPT + line
    rows = [*above, *[shown[i:i + width] for i in range(0, len(shown), width)]]
    cell = len(screens.PROMPT) + at
    return rows, (cell % width, len(above) + cell // width)


def play(console, scenario, last_screen=True):
    """Plays the scenario's steps on the console: console.type(text), console.press(key name) and
    console.wait_for_screen(rows, cursor, what). Gives the status that the last answer ends the program with.
    Without last_screen, the screen that an ending answer leaves is not awaited (another program may own it)."""
    waiting = None  # the screen whose prompt takes the next answer
    line = ""
    for number, step in enumerate(scenario["steps"], 1):
        what = f"step {number} of {scenario['name']!r}"
        for item in step.get("keys", ()):
            if is_key(item):
                console.press(item)
            else:
                console.type(text(item))
        if "answer" in step:
            answer = step["answer"]
            if answer:
                console.type(answer)
            echo = screens.answered(waiting, answer)
            console.wait_for_screen(echo, (len(screens.PROMPT + answer), len(waiting) - 1),
                                    f"the echo of {answer!r} at {what}")
            console.press("Enter")
            if "ends" in step and last_screen:
                # Nothing is written after the answer: the cursor stands at the start of the row below it.
                console.wait_for_screen(echo, (0, len(waiting)), f"the last screen at {what}")
        if "expect" in step:
            waiting, cursor = screen(step["expect"])
            console.wait_for_screen(waiting, cursor, what)
        if "at" in step:
            line = text(step.get("line", line))
            rows, cursor = line_screen(scenario, line, step["at"])
            console.wait_for_screen(rows, cursor, f"the line {line!r} at {step['at']} after {what}")
    return ending(scenario)


def test_name(scenario):
    """The test method's name for a scenario: its name in lower case, with underscores."""
    return "test_" + re.sub(r"\W+", "_", scenario["name"].lower()).strip("_")


def tests_for(console):
    """A class decorator: one test for each scenario, which calls self.play_scenario(scenario). A scenario that names
    the console in its "not on" is a skipped test with the reason."""
    def decorate(cls):
        for scenario in SCENARIOS:
            def test(self, scenario=scenario):
                self.play_scenario(scenario)
            test.__doc__ = scenario["name"]
            reason = scenario.get("not on", {}).get(console)
            setattr(cls, test_name(scenario), unittest.skip(reason)(test) if reason else test)
        return cls
    return decorate


class InTerminal:
    """play_scenario for a TerminalTestCase: the program alone in a pane, or run from sh when the scenario's last
    answer ends it, whose status and the terminal's modes before and after it are then checked. The class's KEYS
    types into the pane."""

    def play_scenario(self, scenario):
        width, height = size(scenario)
        status = ending(scenario)
        if status is None:
            terminal, run = self.run_game(width, height), None
        else:
            terminal, run = self.run_in_shell(width, height)
        # Escape reaches the program at once, whatever tmux's own wait for an Escape sequence is.
        terminal.tmux("set-option", "-s", "escape-time", "0")
        play(self.KEYS(terminal), scenario)
        if run is not None:
            self.assertEqual(run.status(), status)
            before, after = run.modes()
            self.assertEqual(after, before, "terminal modes after the program differ from those before it")
            terminal.wait_for(lambda state: state.cursor_visible, "the cursor shown")


class TmuxKeys:
    """Types into a tmux pane: the file's key names as tmux names them, text as literal keys."""

    NAMES = {"Backspace": "BSpace", "PageUp": "PPage", "PageDown": "NPage", "Insert": "IC"}
    PREFIXES = {"Ctrl+": "C-", "Alt+": "M-", "Shift+": "S-"}
    # A lone Escape is told from the start of a sequence only by a pause behind it; a key that follows too soon makes
    # the pair Alt with that key. This is longer than the program's wait.
    ESCAPE_PAUSE = 0.25

    def __init__(self, terminal):
        self.terminal = terminal

    def wait_for_screen(self, rows, cursor, what):
        """Waits until the pane shows the rows with the cursor on its cell."""
        return self.terminal.wait_for_screen(rows, cursor, what)

    def type(self, typed):
        """Types text as literal keys."""
        self.terminal.type(typed)

    def press(self, key):
        """Presses one key of the file's key names."""
        self.terminal.press(self.tmux_name(key))
        if key == "Escape":
            time.sleep(self.ESCAPE_PAUSE)

    @classmethod
    def tmux_name(cls, key):
        """The tmux name of a key of the file, its modifiers included."""
        for prefix, tmux_prefix in cls.PREFIXES.items():
            if key.startswith(prefix):
                return tmux_prefix + cls.tmux_name(key[len(prefix):])
        return cls.NAMES.get(key, key)
