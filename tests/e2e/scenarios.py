"""The scenarios of tests/scenarios.json, played on a console that brings only how it types a key and how it shows a
screen: a tmux pane here (TmuxKeys), wine's console in a pane in tests/windows, a page of a browser in tests/web.
This module is the one interpreter of the file: steps() expands a scenario into concrete steps (text to type, keys
to press, then the rows and the cursor to wait for), which play() plays on a console here and which the browser
tests take from this module run as a program (`scenarios.py steps`). A test class gets one test for each scenario
from the class decorator tests_for, and plays it in a terminal with InTerminal.

    scenarios.py steps          every scenario with its concrete steps, and the name of the winning answers', as JSON
    scenarios.py line TEXT AT   the menu with the line TEXT being edited at AT, on 80 columns, as JSON"""

import json
import os
import re
import sys
import time
import unittest

import screens

FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scenarios.json")

with open(FILE, encoding="utf-8") as _file:
    DATA = json.load(_file)
SCENARIOS = DATA["scenarios"]
KEY_NAMES = frozenset(DATA["key names"])
MODIFIERS = ("Ctrl", "Alt", "Shift")
SIZE = (80, 25)  # the screen of a scenario that names no size of its own


def named(name):
    """The scenario of that name."""
    return next(scenario for scenario in SCENARIOS if scenario["name"] == name)


def winning():
    """The scenario of the winning answers: they buy spear, knife and stones, fail the first hunt and win the second;
    its last answer, to PLAY AGAIN, is N."""
    return named(DATA["winning answers"])


# The winning answers, up to PLAY AGAIN.
WINNING_ANSWERS = [step["answer"] for step in winning()["steps"][:-1] if "answer" in step]
# A whole game: the winning answers, then no new game.
WHOLE_GAME = [*WINNING_ANSWERS, "n"]


def typed(answers, end="\n"):
    """The answers as typed: each followed by the line end."""
    return "".join(answer + end for answer in answers)


def text(value):
    """A text of the file: a string, or a list of strings joined."""
    return value if isinstance(value, str) else "".join(value)


def is_key(item):
    """True when an item of a step's keys names a key; any other item is text to type."""
    return isinstance(item, str) and (item in KEY_NAMES or item.startswith(tuple(m + "+" for m in MODIFIERS)))


def size(scenario):
    """The screen's (width, height) that the scenario is played on."""
    width, height = scenario.get("size", SIZE)
    return width, height


def ending(scenario):
    """The status that the scenario's last answer ends the program with, or None when it leaves the program running."""
    return scenario["steps"][-1].get("ends")


def screen(expected):
    """The rows of a screen as an expect of the file gives it, and the cursor awaited on it."""
    if "rows" in expected:
        return expected["rows"], tuple(expected["cursor"])
    kind, held = expected["screen"], expected.get("held", ())
    if kind == "not enough":
        rows = screens.not_enough(expected["shells"], held, expected["answer"])
    else:
        rows = screens.drawn(kind, expected.get("shells", 12), held)
    return rows, screens.prompt_cursor(rows)


def line_screen(line, at, width=SIZE[0], above=None):
    """The rows and the cursor of a line being edited: the rows above it (the menu's without its prompt row unless
    given), then the prompt and the line wrapped at the screen's width, the cursor on the cell of the edit position."""
    above = above or screens.menu()[:-1]
    shown = screens.PROMPT + line
    rows = [*above, *[shown[i:i + width] for i in range(0, len(shown), width)]]
    cell = len(screens.PROMPT) + at
    return rows, (cell % width, len(above) + cell // width)


def press(name):
    """The step that presses a key of the file's names: the name, and the key with the modifiers held for it."""
    held, key = [], name
    modifier, plus, rest = key.partition("+")
    while plus and rest and modifier in MODIFIERS:
        held.append(modifier)
        key = rest
        modifier, plus, rest = key.partition("+")
    return {"press": name, "key": key, "held": held}


def wait(rows, cursor, what, **more):
    """The step that waits for the rows with the cursor on its cell."""
    return {"screen": list(rows), "cursor": list(cursor), "what": what, **more}


def steps(scenario):
    """The scenario as concrete steps, in order: {"type": text}, a press (see press()), or a wait (see wait()). Each
    has "from", the number of the file's step it comes from. An answer's typing and its Enter have "answer", the
    answer (its Enter "ends" too when it ends the program); the wait for its echo has "echo": true, and the wait for
    the screen that an ending answer leaves "last": true."""
    out = []
    waiting = None  # the screen whose prompt takes the next answer
    line = ""
    width, _ = size(scenario)
    for number, step in enumerate(scenario["steps"], 1):
        what = f"step {number} of {scenario['name']!r}"
        first = len(out)
        for item in step.get("keys", ()):
            out.append(press(item) if is_key(item) else {"type": text(item)})
        if "answer" in step:
            answer = step["answer"]
            if answer:
                out.append({"type": answer, "answer": answer})
            echo = screens.answered(waiting, answer)
            out.append(wait(echo, (len(screens.PROMPT + answer), len(waiting) - 1),
                            f"the echo of {answer!r} at {what}", echo=True))
            ends = {"ends": step["ends"]} if "ends" in step else {}
            out.append({**press("Enter"), "answer": answer, **ends})
            if ends:
                # Nothing is written after the answer: the cursor stands at the start of the row below it.
                out.append(wait(echo, (0, len(waiting)), f"the last screen at {what}", last=True))
        if "expect" in step:
            waiting, cursor = screen(step["expect"])
            out.append(wait(waiting, cursor, what))
        if "at" in step:
            line = text(step.get("line", line))
            rows, cursor = line_screen(line, step["at"], width, scenario.get("above"))
            out.append(wait(rows, cursor, f"the line {line!r} at {step['at']} after {what}"))
        for concrete in out[first:]:
            concrete["from"] = number
    return out


def screens_shown(scenario):
    """The screens that the scenario waits for, in order, without the echoes of its answers and the screen that an
    ending answer leaves."""
    return [step["screen"] for step in steps(scenario) if "screen" in step and not step.get("echo") and
            not step.get("last")]


def play(console, scenario, last_screen=True):
    """Plays the scenario's steps on the console: console.type(text), console.press(key name) and
    console.wait_for_screen(rows, cursor, what). Gives the status that the last answer ends the program with.
    Without last_screen, the screen that an ending answer leaves is not awaited (another program may own it)."""
    for step in steps(scenario):
        if "type" in step:
            console.type(step["type"])
        elif "press" in step:
            console.press(step["press"])
        elif last_screen or not step.get("last"):
            console.wait_for_screen(step["screen"], tuple(step["cursor"]), step["what"])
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
    PREFIXES = {"Ctrl": "C-", "Alt": "M-", "Shift": "S-"}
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
    def tmux_name(cls, name):
        """The tmux name of a key of the file, its modifiers included."""
        key = press(name)
        return "".join(cls.PREFIXES[modifier] for modifier in key["held"]) + cls.NAMES.get(key["key"], key["key"])


USAGE = "usage: scenarios.py steps | scenarios.py line TEXT AT"


def main(arguments):
    """The browser tests' view of the file: see the module's text."""
    if arguments == ["steps"]:
        out = {"winning answers": winning()["name"],
               "scenarios": [{"name": each["name"], "size": size(each), "not on": each.get("not on", {}),
                              "ends": ending(each), "steps": steps(each)} for each in SCENARIOS]}
    elif len(arguments) == 3 and arguments[0] == "line" and arguments[2].isdigit():
        rows, cursor = line_screen(arguments[1], int(arguments[2]))
        out = {"screen": rows, "cursor": list(cursor)}
    else:
        print(USAGE, file=sys.stderr)
        return 2
    json.dump(out, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
