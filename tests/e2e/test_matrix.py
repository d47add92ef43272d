"""The program across terminals, locales, window sizes and redirections, and under every byte a keyboard can send:
whatever the setting, it plays a whole game to its documented end, never hangs, leaves the terminal's modes as it
found them, and sends the terminal nothing but text and the few control sequences of its own.

Each table runs its cases in parallel threads, each with its own terminal; failures are reported per case."""

import concurrent.futures
import signal
import time
import traceback
import unittest

from harness import ShellRun, Terminal, binary, poll, wait_for_file
from pty_terminal import PtyTerminal, pane_tty_modes
from scenarios import WHOLE_GAME, typed
from screens import HUNT_WON, answered, cave, menu, prompt_cursor

WON = "YOU ARE A MASTER HUNTER!!"
WORKERS = 8
# Longer than the program's wait that tells a lone Escape from the start of a sequence.
ESCAPE_PAUSE = 0.25
# Long enough for a terminal to answer the program's first query.
ANSWER_PAUSE = 0.2
# The bytes the terminal itself turns into signals: ^C, ^Z, ^\\.
SIGNAL_BYTES = {0x03, 0x1A, 0x1C}


def last_screen(width, height):
    """The screen at the end of a winning game on a screen of this size: the rows of the last screen, each wrapped
    at the right edge (a row that fills the width exactly leaves an empty row behind), the answer N, and the empty
    row the cursor went to; the bottom rows of that when it is taller than the screen. With the cursor."""
    rows = []
    for row in answered(HUNT_WON, "n"):
        rows += [row[i:i + width] for i in range(0, len(row), width)] or [""]
        if row and len(row) % width == 0:
            rows.append("")
    rows.append("")
    rows = rows[-height:]
    return rows, (0, len(rows) - 1)


def run_cases(test, cases, run_one):
    """Runs run_one(case) for every case in parallel; each failure shows as a failed subtest named by the case."""
    def attempt(case):
        try:
            run_one(case)
            return None
        except Exception:  # noqa: BLE001 - every failure of a case is reported with its case
            return traceback.format_exc()

    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        results = list(pool.map(attempt, cases))
    for case, failure in zip(cases, results):
        with test.subTest(case=case[0]):
            if failure:
                test.fail(failure)


# Checks made inside a case's thread: they raise AssertionError, which run_cases reports for the case.

def check_left_as_found(terminal):
    """The modes as found, the cursor shown, no keyboard flags left, nothing sent that the layer may not send."""
    screen = terminal.screen
    if terminal.modes() != terminal.initial_modes:
        raise AssertionError("terminal modes differ from those found")
    if not screen.cursor_visible:
        raise AssertionError(f"the cursor is hidden\n{terminal.dump()}")
    if screen.kitty_stack:
        raise AssertionError(f"keyboard flags left pushed\n{terminal.dump()}")
    if screen.violations:
        raise AssertionError(f"{screen.violations[:10]}\n{terminal.dump()}")


def check(condition, what, terminal=None):
    """Fails with what, and the terminal's screen when there is one, unless condition holds."""
    if not condition:
        raise AssertionError(f"{what}\n{terminal.dump() if terminal else ''}")


def check_equal(actual, expected, what, terminal=None):
    """Fails unless actual equals expected, showing both."""
    check(actual == expected, f"{what}: {actual!r}, expected {expected!r}", terminal)


def play_on_pty(terminal, term="xterm-256color"):
    """Plays the winning game as soon as the program reads keys and the terminal has answered its query (as a
    person would: never faster than a terminal's answer); gives its exit status."""
    terminal.wait_for_keys()
    if term != "dumb":
        terminal.wait_for(lambda t: b"\x1b[c" in t.output, "the program's query")
    terminal.send(typed(WHOLE_GAME, "\r"))
    return terminal.wait_exit()


class TerminalsAndLocales(unittest.TestCase):
    """TERM and the locale on the test terminal: the program writes its own sequences whatever TERM says; TERM=dumb
    gets plain text; a locale without UTF-8 gets no byte above 127."""

    TERMS = ["xterm-256color", "screen", "tmux-256color", "linux", "vt100", "dumb", None]
    LOCALES = ["C.UTF-8", "C"]

    def test_a_whole_game_under_each_term_and_locale(self):
        cases = [(f"TERM={term} LC_ALL={locale}", term, locale) for term in self.TERMS for locale in self.LOCALES]

        def run_one(case):
            _, term, locale = case
            terminal = PtyTerminal(term=term, locale=locale)
            try:
                check_equal(play_on_pty(terminal, term), 0, "exit status", terminal)
                output, rows, cursor = terminal.snapshot()
                if term == "dumb":
                    check(b"\x1b" not in output, "a control sequence to a dumb terminal", terminal)
                    check(WON.encode() in output, "the game's end in the output", terminal)
                else:
                    expected, expected_cursor = last_screen(80, 25)
                    check_equal(rows, expected + [""] * (25 - len(expected)), "last screen", terminal)
                    check_equal(cursor, expected_cursor, "cursor", terminal)
                check_left_as_found(terminal)
            finally:
                terminal.close()

        run_cases(self, cases, run_one)


class WindowSizes(unittest.TestCase):
    """Window sizes from a single cell to a very large one; a window that tells no size counts as 80 x 25."""

    TMUX_SIZES = [(1, 1), (2, 2), (20, 5), (80, 25), (300, 100)]

    def test_a_whole_game_in_tmux_windows_of_each_size(self):
        cases = [(f"{w}x{h}", w, h) for w, h in self.TMUX_SIZES]

        def run_one(case):
            _, width, height = case
            terminal = Terminal(width, height)
            try:
                run = ShellRun(terminal)
                before = wait_for_file(terminal.path("before")).strip()
                poll(lambda: pane_tty_modes(terminal), lambda modes: modes != before, "the program to take the keys")
                # tmux answers the program's query itself; keys typed sooner than that would overtake the answer.
                time.sleep(ANSWER_PAUSE)
                terminal.type(typed(WHOLE_GAME, "\r"))
                check_equal(run.status(), 0, "exit status")
                modes_before, modes_after = run.modes()
                check_equal(modes_after, modes_before, "terminal modes after the program")
                state = terminal.state()
                check(state.cursor_visible, f"the cursor is hidden\n{state.dump()}")
                if width >= 20:
                    rows, cursor = last_screen(width, height)
                    terminal.wait_for_screen(rows, cursor, what="the last screen")
            finally:
                terminal.close()

        run_cases(self, cases, run_one)

    def test_windows_tmux_cannot_make(self):
        # (case, window size as the terminal reports it, the screen the program should then use)
        cases = [
            ("size unknown (0x0)", (0, 0), (80, 25)),
            ("one row", (1, 80), (80, 1)),
            ("5000x5000", (5000, 5000), (80, 25)),
            # The largest size a terminal can report: the program must neither hang nor take all memory.
            ("65535x65535", (65535, 65535), (80, 25)),
        ]

        def run_one(case):
            _, window_size, (width, height) = case
            terminal = PtyTerminal(width, height, window_size=window_size, memory_limit_mb=1024)
            try:
                check_equal(play_on_pty(terminal), 0, "exit status", terminal)
                if window_size == (0, 0):
                    expected, cursor = last_screen(80, 25)
                    terminal.wait_for_screen(expected, cursor, what="the last screen on the fallback size")
                check_left_as_found(terminal)
            finally:
                terminal.close()

        run_cases(self, cases, run_one)


class Redirections(unittest.TestCase):
    """Standard input or output not the terminal. Input at its end (or closed) ends the program with status 0; with
    output failing or gone the game still runs to its end with status 0; the terminal keeps or gets back its modes.

    Observed statuses: 0 in every case here (the game's own end, or the end of input)."""

    # (case, the shell's redirection of the program, keys typed, what the terminal should show); the keys, when
    # any, a whole game: the winning answers and N.
    GAME = typed(WHOLE_GAME, "\r")
    CASES = [
        ("stdin /dev/null", 'exec "$0" < /dev/null', None, "screens"),
        ("stdin closed", 'exec "$0" <&-', None, "screens"),
        ("stdout /dev/full", 'exec "$0" > /dev/full', GAME, "nothing"),
        ("stdout closed", 'exec "$0" >&-', GAME, "nothing"),
        ("stdin /dev/null, stdout /dev/full", 'exec "$0" < /dev/null > /dev/full', None, "nothing"),
        ("stdout to a pipe closed early", '{ "$0"; echo "status $?" >&2; } | head -c 100', GAME, "pipe"),
    ]

    def test_redirected_standard_input_and_output(self):
        def run_one(case):
            _, redirect, keys, shows = case
            terminal = PtyTerminal(command=["sh", "-c", redirect, binary()])
            try:
                if keys is not None:
                    terminal.wait_for_keys()
                    terminal.send(keys)
                check_equal(terminal.wait_exit(), 0, "exit status", terminal)
                output, _, _ = terminal.snapshot()
                if shows == "nothing":
                    check_equal(output, b"", "bytes on the terminal", terminal)
                elif shows == "pipe":
                    # The pipe's first 100 bytes (plain text) and the status, which sh reports after the game; head
                    # and sh write to the terminal on their own, so the two may arrive in either order.
                    check(b"\x1b" not in output and b"YOU HAVE:" in output, "plain text from the pipe", terminal)
                    check(b"status 0\r\n" in output, "the program's status 0 after the game", terminal)
                else:
                    check(b"YOU HAVE:" in output, "the screens on the terminal", terminal)
                check_left_as_found(terminal)
            finally:
                terminal.close()

        run_cases(self, self.CASES, run_one)


class EveryByte(unittest.TestCase):
    """Every byte a keyboard can send (but the three the terminal turns into signals) and a spread of UTF-8, valid
    and not, typed at the menu's prompt: only text and the program's own sequences reach the terminal, the program
    stays in step with the screen, and Ctrl+C still ends it with the terminal as found."""

    BYTES = bytes(b for b in range(256) if b not in SIGNAL_BYTES)
    UTF8 = ("é░ßαΣ€日😀☺♪⌂\u00a0\u0085\u200b\ufeff\U0010ffff".encode()
            + b"\xc0\xaf\xed\xa0\x80\xe2\x96x\xf8\x88\x80\x80\x80\xf4\x90\x80\x80\xff\xfe\x80\xbf")

    def test_every_byte_at_the_prompt(self):
        esc = self.BYTES.index(0x1B)
        cases = [
            # All at once: Escape runs into the bytes behind it.
            ("all bytes in one burst, UTF-8", "C.UTF-8", [self.BYTES]),
            ("all bytes in one burst, C", "C", [self.BYTES]),
            # Escape alone, with pauses around it: it clears the line.
            ("all bytes, Escape alone, UTF-8", "C.UTF-8", [self.BYTES[:esc], b"\x1b", self.BYTES[esc + 1:]]),
            ("UTF-8 characters, valid and not, UTF-8", "C.UTF-8", [self.UTF8]),
            ("UTF-8 characters, valid and not, C", "C", [self.UTF8]),
        ]

        def run_one(case):
            _, locale, chunks = case
            terminal = PtyTerminal(locale=locale)
            try:
                terminal.wait_for_screen(menu(), prompt_cursor(menu()), what="the menu")
                terminal.wait_for_keys()
                for chunk in chunks:
                    terminal.send(chunk)
                    time.sleep(ESCAPE_PAUSE)
                # Whatever the line holds now is no menu choice: Enter brings the menu back, drawn in full.
                terminal.send("\r")
                terminal.wait_for_screen(menu(), prompt_cursor(menu()), what="the menu after the bytes")
                terminal.send("1\r")
                terminal.wait_for_screen(cave(), prompt_cursor(cave()), what="the cave: the keys still work")
                terminal.send(b"\x03")
                check_equal(terminal.wait_exit(), -signal.SIGINT, "exit status", terminal)
                check_left_as_found(terminal)
            finally:
                terminal.close()

        run_cases(self, cases, run_one)


if __name__ == "__main__":
    unittest.main()
