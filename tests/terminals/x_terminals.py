"""Real terminal emulators, xterm and kitty, on a virtual X display (Xvfb): typed with xdotool (real X key events,
which the terminal itself turns into bytes), and read back from the terminal's own screen: kitty through its remote
control (get-text, with the cursor), xterm through its print-immediate action bound to a key no keyboard has, its
cursor found in the display's framebuffer (drawn in a colour nothing else on the screen has)."""

import os
import re
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))

import scenarios  # noqa: E402
from harness import (DEADLINE, LineTyping, ScreenWaits, binary, poll, read_file, shown_screen,  # noqa: E402
                     wait_for_file)

# The keys of tests/scenarios.json as X key names (keysyms), and their modifiers as xdotool names them.
KEYSYMS = {"Enter": "Return", "Backspace": "BackSpace", "PageUp": "Prior", "PageDown": "Next"}
MODIFIERS = {"Ctrl": "ctrl+", "Alt": "alt+", "Shift": "shift+"}
# A lone Escape is told from the start of a sequence only by a pause behind it (longer than the program's wait).
ESCAPE_PAUSE = 0.25
KEY_DELAY_MS = "15"
SLOW_KEY_DELAY_MS = "60"


class Display:
    """A virtual X display of our own, its framebuffer kept in a file: MH_X_DISPLAY names its number, else Xvfb
    takes the first free one."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="mh-x-")
        args = ["Xvfb", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-fbdir", self.dir]
        chosen = os.environ.get("MH_X_DISPLAY")
        if chosen:
            self.process = subprocess.Popen(["Xvfb", f":{chosen}", *args[1:]], stderr=subprocess.DEVNULL)
            self.number = chosen
            poll(lambda: os.path.exists(f"/tmp/.X11-unix/X{chosen}"), bool, f"the X display :{chosen}")
        else:
            read_end, write_end = os.pipe()
            self.process = subprocess.Popen([*args, "-displayfd", str(write_end)], pass_fds=(write_end,),
                                            stderr=subprocess.DEVNULL)
            os.close(write_end)
            with os.fdopen(read_end) as numbers:
                self.number = numbers.readline().strip()
        if not self.number:
            raise RuntimeError("Xvfb did not start")
        self.env = {**os.environ, "DISPLAY": f":{self.number}"}

    def xdotool(self, *args):
        done = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=DEADLINE)
        # A search finds nothing yet, or meets a window that is going away meanwhile: it is asked again.
        if done.returncode != 0 and args[0] == "search":
            return ""
        if done.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(args)} failed: {done.stderr.strip()}")
        return done.stdout

    def pixels(self, left, top, width, height):
        """The framebuffer's pixels in the rectangle, as rows of (red, green, blue)."""
        with open(os.path.join(self.dir, "Xvfb_screen0"), "rb") as f:
            data = f.read()
        fields = struct.unpack(">25I", data[:100])
        header_size, line_bytes, colours = fields[0], fields[12], fields[19]
        start = header_size + colours * 12
        rows = []
        for y in range(top, top + height):
            line = data[start + y * line_bytes + left * 4:start + y * line_bytes + (left + width) * 4]
            rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, len(line), 4)])
        return rows

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=DEADLINE)
        shutil.rmtree(self.dir, ignore_errors=True)


def screen_rows(text):
    """The rows of a screen's text, one a line (a line feed between two), trailing blanks dropped."""
    return [row.rstrip(" ") for row in text.split("\n")]


class Reading:
    """One reading of a terminal's screen: its rows (trailing blanks dropped) and the cursor (x, y), None when it is
    hidden or cannot be seen."""

    def __init__(self, rows, cursor):
        self.rows = rows
        self.cursor = cursor

    def dump(self):
        lines = [f"{i:3} |{row}|" for i, row in enumerate(self.rows)]
        return "\n".join([*lines, f"cursor (x, y) = {self.cursor}"])


class RealTerminal(ScreenWaits, LineTyping):
    """A terminal emulator on the display running one shell command, typed into with X key events."""

    def __init__(self, display, width=80, height=25):
        self.display = display
        self.width, self.height = width, height
        self.dir = tempfile.mkdtemp(prefix=f"mh-{self.NAME}-")
        self.process = None
        self.window = None

    def path(self, name):
        return os.path.join(self.dir, name)

    def start(self, command):
        """Starts the terminal running sh -c command, and gives it the keyboard focus."""
        env = {**self.display.env, "LC_ALL": "C.UTF-8"}
        env.pop("TERM", None)
        with open(self.path("terminal.log"), "w") as log:
            self.process = subprocess.Popen([*self.command_line(), "sh", "-c", command], env=env, cwd=self.dir,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log,
                                            start_new_session=True)
        found = poll(lambda: self.display.xdotool("search", "--onlyvisible", "--pid", str(self.process.pid)).split()
                     if self.process.poll() is None else ["gone"], bool, f"the {self.NAME} window")
        if found == ["gone"]:
            raise RuntimeError(f"{self.NAME} ended at its start: {open(self.path('terminal.log')).read()}")
        self.window = found[0]
        self.display.xdotool("windowfocus", "--sync", self.window)

    def run_game(self, prelude=":"):
        """The game run from sh, which notes the terminal's modes (stty -a) before and after it and its exit status,
        then waits without writing; a Ctrl+C leaves the shell alive (a trap, the game gets the default action)."""
        q = shlex.quote
        self.start("; ".join([
            "trap : INT QUIT", f"stty -a > {q(self.path('before'))}", prelude, q(binary()),
            f"echo $? > {q(self.path('status'))}", f"stty -a > {q(self.path('after'))}", "exec sleep 3600"]))

    def status(self):
        return int(wait_for_file(self.path("status"), "the game's exit status"))

    def modes(self):
        after = wait_for_file(self.path("after"), "the modes after the game")
        return wait_for_file(self.path("before")), after

    # --- Keys: real X key events through the XTEST extension, to the focused window ---

    def type(self, text):
        """Types text; a character that the keyboard map lacks is typed alone and slower: xdotool lends it a spare
        key code for the moment, and the terminal must take the new map before the key comes."""
        for run in re.findall(r"[\x20-\x7e]+|[^\x20-\x7e]", text):
            slow = not run.isascii()
            self.display.xdotool("type", "--delay", SLOW_KEY_DELAY_MS if slow else KEY_DELAY_MS, "--", run)

    def press(self, key):
        """Presses a key of tests/scenarios.json's names (Ctrl+, Alt+, Shift+ in front), or an X key name."""
        self.display.xdotool("key", "--delay", KEY_DELAY_MS, "--", self.keysym(key))
        if key == "Escape":
            time.sleep(ESCAPE_PAUSE)

    @staticmethod
    def keysym(name):
        """The xdotool name of a key of tests/scenarios.json, its modifiers included; an X key name as it is."""
        key = scenarios.press(name)
        return "".join(MODIFIERS[modifier] for modifier in key["held"]) + KEYSYMS.get(key["key"], key["key"])

    def alt_keypad(self, digits):
        """Alt held while keypad digits are pressed, then let go."""
        self.display.xdotool("keydown", "alt", *[a for d in digits for a in ("key", f"KP_{d}")], "keyup", "alt")

    # --- Reading the screen ---

    def wait_for(self, condition, what):
        return poll(self.read, condition, f"{what} in {self.NAME}", shown_screen)

    @staticmethod
    def rows_and_cursor(reading):
        return reading.rows, reading.cursor

    def close(self):
        if self.process is not None and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait(timeout=DEADLINE)
        shutil.rmtree(self.dir, ignore_errors=True)


class Kitty(RealTerminal):
    NAME = "kitty"
    CURSOR = re.compile(r"\x1b\[\?25([hl])\x1b\[(\d+);(\d+)H")

    def command_line(self):
        return ["env", "LIBGL_ALWAYS_SOFTWARE=1", "kitty", "--config", "NONE",
                "-o", "allow_remote_control=yes", "-o", "remember_window_size=no", "-o", "shell_integration=disabled",
                "-o", f"initial_window_width={self.width}c", "-o", f"initial_window_height={self.height}c",
                "-o", "placement_strategy=top-left", "-o", "window_padding_width=0",
                "--listen-on", f"unix:{self.path('kitty.sock')}"]

    def remote(self, *args):
        done = subprocess.run(["kitty", "@", "--to", f"unix:{self.path('kitty.sock')}", *args], env=self.display.env,
                              capture_output=True, text=True, timeout=DEADLINE)
        if done.returncode != 0:
            raise RuntimeError(f"kitty @ {' '.join(args)} failed: {done.stderr.strip()}")
        return done.stdout

    def read(self):
        out = self.remote("get-text", "--add-cursor")
        found = self.CURSOR.search(out)
        cursor = (int(found.group(3)) - 1, int(found.group(2)) - 1) if found and found.group(1) == "h" else None
        # get-text joins the rows of a line that wrapped: cut it at the width again.
        lines = screen_rows(out[:found.start()] if found else out)
        rows = [line[i:i + self.width] for line in lines for i in range(0, max(len(line), 1), self.width)]
        return Reading(rows, cursor)

    def resize(self, width, height):
        self.remote("resize-os-window", "--width", str(width), "--height", str(height), "--unit", "cells")
        self.width, self.height = width, height


class Xterm(RealTerminal):
    NAME = "xterm"
    DUMP_KEY = "F20"  # no PC keyboard has it: xterm keeps it for the dump, the game never sees it
    CURSOR_COLOUR = (255, 0, 0)

    def __init__(self, display, width=80, height=25, resources=()):
        super().__init__(display, width, height)
        self.resources = resources

    def command_line(self):
        settings = [f"*printFileImmediate: {self.path('screen')}", "*printOptsImmediate: 1",
                    f"*VT100.translations: #override <Key>{self.DUMP_KEY}: print-immediate()",
                    "*cursorColor: red", *self.resources]
        return ["xterm", "-b", "0", "-geometry", f"{self.width}x{self.height}+0+0",
                *[a for setting in settings for a in ("-xrm", setting)], "-e"]

    def dumps(self):
        return [name for name in os.listdir(self.dir) if name.startswith("screen")]

    def read(self):
        for name in self.dumps():
            os.remove(self.path(name))
        self.display.xdotool("key", self.DUMP_KEY)
        names = poll(self.dumps, bool, "xterm's screen dump")
        text = poll(lambda: read_file(self.path(names[0])), lambda text: text.endswith("\n"), "the whole screen dump")
        return Reading(screen_rows(text[:-1]), self.cursor())  # each row ends with a line feed

    def cursor(self):
        """The cell the cursor is drawn on (a block or, unfocused, its outline), None when none is drawn."""
        geometry = self.display.xdotool("getwindowgeometry", "--shell", self.window)
        values = dict(line.split("=") for line in geometry.split())
        left, top, width, height = (int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        cell_width, cell_height = width // self.width, height // self.height
        for y, row in enumerate(self.display.pixels(left, top, width, height)):
            if self.CURSOR_COLOUR in row:
                return row.index(self.CURSOR_COLOUR) // cell_width, y // cell_height
        return None

    def resize(self, width, height):
        self.display.xdotool("windowsize", "--usehints", self.window, str(width), str(height))
        self.width, self.height = width, height
