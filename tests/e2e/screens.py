"""The game's screens as rows of text (tests/screens.json), and their byte form when standard output is redirected.

A screen is a list of rows from the top of a cleared screen; a screen that waits for an answer ends with the
prompt row PROMPT, behind which the cursor stands (or the typed answer follows)."""

import json
import os

FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "screens.json")

with open(FILE, encoding="utf-8") as _file:
    DATA = json.load(_file)
PROMPT = DATA["prompt"]
ITEMS = DATA["items"]  # item number n is ITEMS[n - 1]
SPEAR, DIGGING_STICK, STONES, KNIFE = 1, 2, 3, 4


def drawn(name, shells=12, held=()):
    """The screen of that name of the file, its held items and seashells filled in."""
    names = [ITEMS[n - 1] for n in sorted(set(held))] or [DATA["nothing held"]]
    rows = []
    for row in DATA["screens"][name]:
        rows += names if row == "{held}" else [row.replace("{shells}", str(shells))]
    return rows


def menu(held=()):
    return drawn("menu", held=held)


def cave(shells=12, held=()):
    return drawn("cave", shells, held)


def not_enough(shells, held, answer):
    """The cave after an item it cannot sell was chosen: the answer row, the message and the pause."""
    return [*answered(cave(shells, held), answer), *drawn("not enough")]


HUNT_NOT_CLOSE = drawn("hunt not close")
HUNT_NO_SPEAR = drawn("hunt no spear")
HUNT_WON = drawn("hunt won")


def answered(screen, answer):
    """The screen with the answer typed behind its last prompt."""
    return [*screen[:-1], PROMPT + answer]


def prompt_cursor(screen):
    """The cursor (x, y) right behind the prompt of a screen drawn from the top row."""
    return (len(PROMPT), len(screen) - 1)


def stream(*screens):
    """What the screens write to a redirected standard output: every row but the prompt rows, each ending in CR LF."""
    out = b""
    for screen in screens:
        for row in screen:
            if not row.startswith(PROMPT):
                out += row.encode("ascii") + b"\r\n"
    return out
