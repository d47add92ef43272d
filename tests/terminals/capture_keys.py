"""Captures, with the key-code tool (mammoth-hunt-keys) in real xterm and kitty under Xvfb, typed with xdotool, the
bytes each terminal sends for each key the game uses and the key codes the game makes of them; prints the table of
docs/terminal-keys.md (scripts/terminals-check keys)."""

import re
import shlex
import sys
import time

from x_terminals import Display, Kitty, Xterm
from harness import keys_tool, poll  # found through the path that x_terminals sets

# (the key as the table names it, how xdotool types it: a key name, or ("alt keypad", digits))
KEYS = [
    ("a", "a"), ("Shift+a", "shift+a"), ("1", "1"), ("é", "eacute"),
    ("Enter", "Return"), ("Backspace", "BackSpace"), ("Tab", "Tab"), ("Escape", "Escape"),
    ("Home", "Home"), ("End", "End"), ("Left", "Left"), ("Right", "Right"), ("Up", "Up"), ("Down", "Down"),
    ("Insert", "Insert"), ("Delete", "Delete"), ("PageUp", "Prior"), ("PageDown", "Next"),
    ("F1", "F1"), ("F5", "F5"), ("F12", "F12"), ("Shift+F3", "shift+F3"),
    ("Ctrl+h", "ctrl+h"), ("Ctrl+i", "ctrl+i"), ("Ctrl+Left", "ctrl+Left"), ("Alt+a", "alt+a"),
    ("keypad 1", "KP_1"), ("keypad Enter", "KP_Enter"), ("Alt, keypad 6, keypad 5", ("alt keypad", "65")),
]
QUIET = 0.4  # seconds without a new row: the key's reads are all shown
BYTES_ROW = re.compile(r"^read \d+ bytes: (.*)$")
CODE_ROW = re.compile(r"^  key code (\S+)")


class XtermWithHistory(Xterm):
    """xterm's dump with the rows that scrolled off the top."""

    def command_line(self):
        return [*super().command_line()[:-1], "-xrm", "*printOptsImmediate: 9", "-sl", "5000", "-e"]


def history(terminal):
    if isinstance(terminal, Kitty):
        return terminal.remote("get-text", "--extent", "all").split("\n")
    return terminal.read().rows


def capture(terminal_class):
    """{key: (bytes of each read, key codes)} in one terminal."""
    display = DISPLAY
    terminal = terminal_class(display, 160, 40)
    terminal.start(f"{shlex.quote(keys_tool())}; sleep 3600")
    found = {}
    try:
        poll(lambda: history(terminal), lambda rows: any(r.startswith("mammoth-hunt-keys:") for r in rows),
             f"the key-code tool's first line in {terminal.NAME}")
        # A first key, not kept: the terminal's answers to the tool's queries are read with it.
        terminal.display.xdotool("key", "x")
        _, seen = new_rows(terminal, 0)
        for name, typed in KEYS:
            if isinstance(typed, tuple):
                terminal.alt_keypad(typed[1])
            else:
                terminal.display.xdotool("key", "--", typed)
            rows, seen = new_rows(terminal, seen)
            reads = [BYTES_ROW.match(r).group(1) for r in rows if BYTES_ROW.match(r)]
            codes = [CODE_ROW.match(r).group(1) for r in rows if CODE_ROW.match(r)]
            found[name] = (reads, codes)
        terminal.type("qq")
    finally:
        terminal.close()
    return found


def new_rows(terminal, seen):
    """The rows shown after the first seen ones, once no new row has come for QUIET seconds."""
    rows, last_change = history(terminal), time.monotonic()
    while time.monotonic() - last_change < QUIET:
        time.sleep(0.05)
        now = history(terminal)
        if now != rows:
            rows, last_change = now, time.monotonic()
    rows = [r.rstrip() for r in rows]
    while rows and not rows[-1]:
        rows.pop()
    return rows[seen:], len(rows)


def readable(hex_bytes):
    """A read's bytes as text: ESC for the escape byte, printable ASCII as it is, any other byte in hex."""
    out = ""
    for byte in (int(h, 16) for h in hex_bytes.split()):
        out += "ESC" if byte == 0x1B else chr(byte) if 0x20 <= byte < 0x7F else f"\\x{byte:02X}"
    return out


def cell(reads):
    """One read a line."""
    return "<br>".join(f"`{readable(r)}`" for r in reads) or "(nothing)"


def meaning(codes):
    return ", ".join(f"`{c}`" for c in codes) or "nothing"


def main():
    global DISPLAY
    if len(sys.argv) > 1:
        print("usage: capture_keys.py", file=sys.stderr)
        return 2
    DISPLAY = Display()
    try:
        xterm, kitty = capture(XtermWithHistory), capture(Kitty)
    finally:
        DISPLAY.close()
    print("| key | xterm bytes | kitty bytes | key codes the game makes of it |")
    print("|---|---|---|---|")
    for name, _ in KEYS:
        x_codes, k_codes = xterm[name][1], kitty[name][1]
        made = meaning(x_codes) if x_codes == k_codes else f"xterm {meaning(x_codes)}; kitty {meaning(k_codes)}"
        print(f"| {name} | {cell(xterm[name][0])} | {cell(kitty[name][0])} | {made} |")
    return 0


DISPLAY = None

if __name__ == "__main__":
    sys.exit(main())
