"""Runs the built game in a real terminal (a private tmux server) or through pipes, and reads back what it shows."""

import os
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from screens import menu, prompt_cursor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# How long any wait may take before the test fails. Generous, so that sanitizer builds pass too; a passing test
# never waits this long, since every wait polls for its condition.
DEADLINE = float(os.environ.get("MH_E2E_DEADLINE", "20"))
POLL = 0.02


def binary():
    """The program under test: MH_BINARY, or the default build's binary."""
    path = os.environ.get("MH_BINARY") or os.path.join(ROOT, "build", "mammoth-hunt")
    if not os.access(path, os.X_OK):
        raise RuntimeError(f"no program to test at {path}: build it (make build), or set MH_BINARY")
    return os.path.abspath(path)


def keys_tool():
    """The key-code tool, mammoth-hunt-keys, built beside the game."""
    return os.path.join(os.path.dirname(binary()), "mammoth-hunt-keys")


class State:
    """One consistent reading of a pane: its rows, the cursor, and whether the process in it has ended."""

    def __init__(self, rows, cursor, cursor_visible, dead, dead_status, dead_signal):
        self.rows = rows
        self.cursor = cursor
        self.cursor_visible = cursor_visible
        self.dead = dead
        self.dead_status = dead_status
        self.dead_signal = dead_signal

    def dump(self):
        width = max([len(r) for r in self.rows] + [1])
        lines = [f"{i:3} |{row.ljust(width)}|" for i, row in enumerate(self.rows)]
        lines.append(f"cursor (x, y) = {self.cursor}, visible = {self.cursor_visible}")
        if self.dead:
            lines.append(f"process ended: status {self.dead_status!r}, signal {self.dead_signal!r}")
        return "\n".join(lines)


class ScreenWaits:
    """wait_for_screen for every test terminal: tmux's panes here and the pseudo-terminal of pty_terminal.py. The
    terminal has a height, wait_for(condition, what), which polls condition with a reading of the terminal and fails
    with the whole screen at the deadline, and rows_and_cursor(reading), the rows and the cursor (x, y) of one."""

    def wait_for_screen(self, rows, cursor=None, what="the expected screen"):
        """Waits until the terminal shows exactly these rows from the top (the rest blank), and the cursor if given;
        gives what wait_for gives."""
        expected = [row.rstrip(" ") for row in rows] + [""] * (self.height - len(rows))
        cursor = tuple(cursor) if cursor is not None else None

        def matches(reading):
            shown, shown_cursor = self.rows_and_cursor(reading)
            return shown == expected and (cursor is None or shown_cursor == cursor)
        try:
            return self.wait_for(matches, what)
        except AssertionError as failure:
            shown = "\n".join(f"{i:3} |{row}|" for i, row in enumerate(expected))
            raise AssertionError(f"{failure}\nexpected:\n{shown}\ncursor {cursor}") from None


class LineTyping:
    """answer for a terminal that types text with type(text) and presses a key with press(name), Enter so named."""

    def answer(self, text):
        """Types a line and ends it with Enter."""
        if text:
            self.type(text)
        self.press("Enter")


class Terminal(ScreenWaits, LineTyping):
    """A tmux session of a fixed size on its own server socket, with one pane running one command."""

    _STATE_FORMAT = "#{cursor_x} #{cursor_y} #{cursor_flag} #{pane_dead} #{pane_dead_status}:#{pane_dead_signal}"

    def __init__(self, width=80, height=25, term="tmux-256color"):
        self.width = width
        self.height = height
        self.term = term
        self.dir = tempfile.mkdtemp(prefix="mh-e2e-")
        self.socket = os.path.join(self.dir, "sock")
        self.started = False

    def tmux(self, *args, check=True):
        """Runs one tmux client command against this terminal's server and gives its standard output."""
        done = subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", *args],
                              capture_output=True, text=True, timeout=DEADLINE)
        if check and done.returncode != 0:
            raise RuntimeError(f"tmux {' '.join(args)} failed: {done.stderr.strip()}")
        return done.stdout

    def start(self, command):
        """Starts the server and the session; command is a shell command line run as the pane's process.

        When the process ends the pane stays, unchanged: no "pane is dead" line is written over the last screen,
        and its exit status stays readable."""
        self.tmux("start-server", ";",
                  "set-option", "-g", "default-terminal", self.term, ";",
                  "set-option", "-g", "remain-on-exit", "on", ";",
                  "set-option", "-g", "remain-on-exit-format", "", ";",
                  # Typed characters beyond ASCII arrive as UTF-8, whatever the caller's locale.
                  "set-environment", "-g", "LC_ALL", "C.UTF-8", ";",
                  "new-session", "-d", "-s", "t", "-x", str(self.width), "-y", str(self.height), command)
        self.started = True

    def close(self):
        if self.started:
            self.tmux("kill-server", check=False)
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    # --- Keys ---

    def type(self, text):
        """Sends text as literal keys."""
        self.tmux("send-keys", "-t", "t", "-l", "--", text)

    def press(self, *keys):
        """Sends named keys: Enter, BSpace, C-c, Left, ..."""
        self.tmux("send-keys", "-t", "t", *keys)

    # --- Reading the screen ---

    def state(self):
        """The rows (trailing blanks dropped) and the cursor, read in one tmux command so that they agree."""
        out = self.tmux("capture-pane", "-p", "-t", "t", ";", "display-message", "-p", "-t", "t", self._STATE_FORMAT)
        lines = out.split("\n")
        info = lines[self.height].split(" ")
        status, _, signal = info[4].partition(":")
        return State(rows=[row.rstrip() for row in lines[:self.height]],
                     cursor=(int(info[0]), int(info[1])),
                     cursor_visible=info[2] == "1",
                     dead=info[3] == "1",
                     dead_status=int(status) if status else None,
                     dead_signal=int(signal) if signal else None)

    def history_size(self):
        """How many rows have gone up into the pane's scrollback."""
        return int(self.tmux("display-message", "-p", "-t", "t", "#{history_size}"))

    def wait_for(self, condition, what):
        """Polls the pane until condition(state) holds; fails with the whole screen when the deadline passes."""
        return poll(self.state, condition, what, shown_screen)

    @staticmethod
    def rows_and_cursor(state):
        """The rows and the cursor of one reading of the pane (for ScreenWaits)."""
        return state.rows, state.cursor


def poll(read, condition, what, shown=lambda value: f"last seen: {value!r}"):
    """Calls read until condition holds for what it gives; fails with the last reading, as shown gives it, when the
    deadline passes."""
    end = time.monotonic() + DEADLINE
    while True:
        value = read()
        if condition(value):
            return value
        if time.monotonic() > end:
            raise AssertionError(f"timed out waiting for {what}; {shown(value)}")
        time.sleep(POLL)


def shown_screen(reading):
    """A reading of a screen (one with dump()) as a failure message shows it."""
    return f"the screen:\n{reading.dump()}"


def read_file(path, mode="r"):
    """The file's content, or None while it does not exist."""
    try:
        with open(path, mode) as f:
            return f.read()
    except FileNotFoundError:
        return None


def wait_for_file(path, what=None):
    """Waits until a file holds a whole line (written by a shell step) and gives its text."""
    return poll(lambda: read_file(path), lambda text: text is not None and text.endswith("\n"), what or path)


class ShellRun:
    """The program run from sh in a pane, with the terminal modes recorded before and after it and its exit status.

    The shell notes its own process id and the program's, runs the program in the foreground (optionally with
    standard input or output redirected to a file of the run's directory) after the shell command prelude, records
    `$?` and `stty -g`, and then stays without writing anything, so the last screen and the cursor remain as the
    program left them."""

    def __init__(self, terminal, stdin=None, stdout=None, prelude=":"):
        self.terminal = terminal
        q = shlex.quote
        redirect = ""
        if stdin is not None:
            redirect += f" < {q(terminal.path(stdin))}"
        if stdout is not None:
            redirect += f" > {q(terminal.path(stdout))}"
        script = "\n".join([
            f"echo $$ > {q(terminal.path('shell'))}",
            # A trap (not an ignore) keeps the shell alive through Ctrl+C and Ctrl+\ while the program gets the
            # default action.
            "trap : INT QUIT",
            # The program writes its standard error to the terminal; the shell's own notes ("Terminated") go nowhere.
            "exec 3>&2 2>/dev/null",
            f"stty -g > {q(terminal.path('before'))}",
            prelude,
            f"sh -c 'echo $$ > {q(terminal.path('pid'))}; exec \"$0\" 2>&3 3>&-' {q(binary())}{redirect}",
            f"echo $? > {q(terminal.path('status'))}",
            f"stty -g > {q(terminal.path('after'))}",
            "exec sleep 3600",
        ])
        with open(terminal.path("run.sh"), "w") as f:
            f.write(script + "\n")
        terminal.start(f"sh {q(terminal.path('run.sh'))}")

    def pid(self):
        """The program's process id."""
        return int(wait_for_file(self.terminal.path("pid"), "the program's process id"))

    def shell_pid(self):
        """The shell's process id (also the sleep's, which the shell becomes)."""
        return int(wait_for_file(self.terminal.path("shell"), "the shell's process id"))

    def status(self):
        """Waits for the program to end and gives the shell's `$?` for it (128 + n after signal n)."""
        return int(wait_for_file(self.terminal.path("status"), "the program's exit status"))

    def modes(self):
        """The terminal modes (stty -g) before and after the program, once the shell has recorded both."""
        after = wait_for_file(self.terminal.path("after"), "the program to end and the shell to record the modes")
        return wait_for_file(self.terminal.path("before")).strip(), after.strip()

    def end(self):
        """Ends the shell (and the sleep it became) by its id, if it is still there."""
        try:
            os.kill(self.shell_pid(), signal.SIGKILL)
        except (ProcessLookupError, AssertionError):
            pass


class TerminalTestCase(unittest.TestCase):
    """Gives each test a fresh terminal that is always torn down."""

    def terminal(self, width=80, height=25, term="tmux-256color"):
        terminal = Terminal(width, height, term)
        self.addCleanup(terminal.close)
        return terminal

    def run_game(self, width=80, height=25, term="tmux-256color"):
        """The program alone in a pane of the given size."""
        terminal = self.terminal(width, height, term)
        terminal.start(shlex.quote(binary()))
        return terminal

    def in_interactive_shell(self, command):
        """An interactive sh with job control in a pane, the terminal's modes saved, then the shell command typed
        (one that starts the game) and the game's menu awaited. Gives the terminal, the shell's process id and the
        modes before the command, as `stty -g` gives them."""
        terminal = self.terminal()
        terminal.start("env PS1='$ ' ENV= sh -i")
        terminal.wait_for(lambda s: s.rows[0] == "$", "the shell's prompt")
        shell = int(terminal.tmux("display-message", "-p", "-t", "t", "#{pane_pid}"))
        terminal.answer(f"stty -g > {shlex.quote(terminal.path('before'))}; {command}")
        before = wait_for_file(terminal.path("before")).strip()
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
        return terminal, shell, before

    def run_in_shell(self, width=80, height=25, stdin=None, stdout=None, stdin_bytes=None, prelude=":"):
        """The program run from sh in a pane (see ShellRun) after the shell command prelude; stdin_bytes, if given,
        becomes its input file."""
        terminal = self.terminal(width, height)
        if stdin_bytes is not None:
            stdin = stdin or "answers.txt"
            with open(terminal.path(stdin), "wb") as f:
                f.write(stdin_bytes)
        return terminal, ShellRun(terminal, stdin=stdin, stdout=stdout, prelude=prelude)
