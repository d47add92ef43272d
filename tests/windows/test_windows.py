"""The Windows build under wine in a real terminal (tmux): the fresh menu, the scenarios that every console plays
(tests/scenarios.json: whole games and the editing keys), the redirected sessions of the POSIX tests, key events
that a terminal cannot type (written into the console by the console probe), Ctrl+C through the program's control
handler with the console left as found, and redirected whole games compared byte for byte with the POSIX build."""

import os
import subprocess
import sys
import unittest

import winrun  # puts tests/e2e on the path
import harness
from harness import DEADLINE, poll, read_file
from screens import cave, menu, prompt_cursor
import scenarios
from test_redirected import STREAMS, BesideATerminal

WINE = None

# Control-key state bits and the key records of the keys used below: (virtual key, scan code, character).
LEFT_ALT, SHIFT, ENHANCED = 0x02, 0x10, 0x100
VK_MENU, VK_NUMPAD0 = 0x12, 0x60
NUMPAD_SCAN = {0: 0x52, 1: 0x4F, 2: 0x50, 3: 0x51, 4: 0x4B, 5: 0x4C, 6: 0x4D, 7: 0x47, 8: 0x48, 9: 0x49}
GREY = {"Left": (0x25, 0x4B), "Right": (0x27, 0x4D), "Up": (0x26, 0x48), "Down": (0x28, 0x50),
        "Home": (0x24, 0x47), "End": (0x23, 0x4F), "Delete": (0x2E, 0x53), "Insert": (0x2D, 0x52)}


def press(vk, scan, ch=0, state=0):
    """A press and its release."""
    return [f"d,{vk},{scan},{ch},{state}", f"u,{vk},{scan},{ch},{state}"]


def alt_number(digits):
    """Alt held, the keypad digits pressed and released, Alt released: the character of that number."""
    records = [f"d,{VK_MENU},0x38,0,{LEFT_ALT}"]
    for d in digits:
        records += press(VK_NUMPAD0 + int(d), NUMPAD_SCAN[int(d)], 0, LEFT_ALT)
    return records + [f"u,{VK_MENU},0x38,0,0"]


def grey(name, state=0):
    vk, scan = GREY[name]
    return press(vk, scan, 0, state | ENHANCED)


ESCAPE = press(0x1B, 0x01, 27)


def setUpModule():
    global WINE
    WINE = winrun.start_wine()


def tearDownModule():
    WINE.close()


class Screens(winrun.WineTestCase):

    def test_the_fresh_menu_exactly_with_the_cursor_behind_the_prompt(self):
        terminal = self.run_game()
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
        # wine's console hides the terminal's cursor while it redraws: wait for the redraw to end.
        terminal.wait_for(lambda state: state.cursor_visible, "the cursor shown")
        cells, cursor = WINE.row(len(menu()) - 1)
        self.assertEqual(cells, b"? " + b" " * 78)
        self.assertEqual(cursor, (2, len(menu()) - 1, True))


def console_screen():
    """The rows of the game's console window as its cells hold them (code page 437, trailing blanks cut), and the
    cursor in the window."""
    try:
        cells, (x, y, _), (top, _) = WINE.window()
    except RuntimeError as failure:  # the game has ended, or has not started
        return str(failure), None
    return [row.decode("cp437").rstrip(" ") for row in cells], (x, y - top)


class WineKeys(scenarios.TmuxKeys):
    """Types into wine's console in a pane. wine's console gives Home and End as tmux sends them no key code, so they
    go as xterm's sequences; it gives Escape with no character, so Escape is written into the console as the key
    record a Windows console gives."""

    SEQUENCES = {"Home": "1b 5b 48", "End": "1b 5b 46"}

    def __init__(self, terminal):
        super().__init__(terminal)
        self.pane_lost = False

    def wait_for_screen(self, rows, cursor, what):
        """Waits for the screen in the pane, where wine draws the console. Now and then wine's drawing misses a
        cursor move, and the pane keeps a wrong line while the console holds the right one: the console's own cells,
        read with the probe, then decide, for the rest of the scenario too, and a failure shows the last of them
        beside the pane's."""
        failure = None
        if not self.pane_lost:
            try:
                return self.terminal.wait_for_screen(rows, cursor, what)
            except AssertionError as pane_failure:
                failure = pane_failure
        expected = [row.rstrip(" ") for row in rows] + [""] * (self.terminal.height - len(rows))
        try:
            poll(console_screen, lambda cells: cells == (expected, tuple(cursor)), f"the console's cells: {what}")
        except AssertionError as cells_failure:
            raise AssertionError(f"{failure or 'the pane was given up'}\n{cells_failure}") from None
        if not self.pane_lost:
            print(f"\nwine drew {what} wrongly in the pane; the console's cells hold it and decide from here",
                  file=sys.stderr)
            self.pane_lost = True
        return None

    def press(self, key):
        if key == "Escape":
            WINE.keys(*ESCAPE)
        elif key in self.SEQUENCES:
            self.terminal.tmux("send-keys", "-t", "t", "-H", *self.SEQUENCES[key].split())
        else:
            super().press(key)


@scenarios.tests_for("windows")
class ScenariosUnderWine(scenarios.InTerminal, winrun.WineTestCase):
    KEYS = WineKeys


class InjectedKeys(winrun.WineTestCase):
    """Key records as a Windows console gives them, written into the game's console, read back from its cells."""

    PROMPT_ROW = len(menu()) - 1

    def line_is(self, text, pos):
        """Waits until the prompt row holds "? " and the text, with the console cursor on the byte at pos."""
        expected = (b"? " + text).ljust(80), (2 + pos, self.PROMPT_ROW, True)
        return poll(lambda: WINE.row(self.PROMPT_ROW), lambda seen: seen == expected, f"the line {text!r}")

    def start(self):
        terminal = self.run_game()
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
        return terminal

    def test_alt_with_keypad_digits_composes_a_character_on_the_release_of_alt(self):
        self.start()
        WINE.keys(*alt_number("65"))
        self.line_is(b"A", 1)
        WINE.keys(*alt_number("255"))
        self.line_is(b"A\xff", 2)
        WINE.keys(*alt_number("0"))          # nothing composed: nothing typed
        self.line_is(b"A\xff", 2)
        WINE.keys(*alt_number("8"))          # code 8 is Backspace
        self.line_is(b"A", 1)

    def test_enhanced_grey_keys_and_shift_with_them_and_escape_with_its_character(self):
        terminal = self.start()
        terminal.type("ABCDE")
        self.line_is(b"ABCDE", 5)
        WINE.keys(*grey("Home"))
        self.line_is(b"ABCDE", 0)
        WINE.keys(*grey("End"))
        self.line_is(b"ABCDE", 5)
        WINE.keys(*grey("Left", SHIFT), *grey("Left", SHIFT))   # Shift with a grey key acts as the key alone
        self.line_is(b"ABCDE", 3)
        WINE.keys(*grey("Delete"))
        self.line_is(b"ABCE", 3)
        WINE.keys(*grey("Right"))
        self.line_is(b"ABCE", 4)
        WINE.keys(*grey("Insert"))            # no action
        self.line_is(b"ABCE", 4)
        WINE.keys(*ESCAPE)
        self.line_is(b"", 0)
        # The keypad's Enter (enhanced, character 13) ends the line: "9" is no choice, the menu comes again.
        terminal.type("9")
        self.line_is(b"9", 1)
        WINE.keys(*press(0x0D, 0x1C, 13, ENHANCED))
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))


def start_probed(test, height=25, buffer_rows=None):
    """The game run by the probe in a terminal of the given height, its buffer made buffer_rows high if given."""
    terminal = test.terminal(height=height)
    report = terminal.path("report")
    command = [f"MH_WINEPREFIX='{WINE.prefix}'", f"'{winrun.WINE_RUN}'", f"'{os.path.join(WINE.build, 'console-probe.exe')}'",
               "run", f"'{WINE.windows_path(report)}'", "mammoth-hunt.exe"]
    if buffer_rows is not None:
        command.append(str(buffer_rows))
    terminal.start(" ".join(command))
    return terminal, report


class TallerBuffer(winrun.WineTestCase):
    """A console buffer of 30 rows under a window of 10: the window moves down the buffer instead of the text moving
    up, and the rows above the window stay. wine does not draw the moved window on the terminal, so the buffer is
    read back with the probe."""

    def buffer_is(self, rows, cursor, window):
        """Waits until buffer rows 0 on hold the rows (blank-padded), with the cursor and the window given."""
        expected = [row.encode().ljust(80) for row in rows]

        def read():
            try:
                cells = [WINE.row_and_window(y) for y in range(len(rows))]
            except RuntimeError as failure:  # the game has not started yet
                return str(failure)
            return [c for c, _, _ in cells], cells[-1][1], cells[-1][2]

        poll(read, lambda seen: seen == (expected, cursor, window), f"the buffer with the window at {window}")

    def test_running_past_the_window_moves_it_down_the_buffer_and_keeps_the_rows_above(self):
        terminal, _ = start_probed(self, height=10, buffer_rows=30)
        self.buffer_is(menu(), (2, 8, True), (0, 9))
        terminal.answer("1")
        # The cave is 17 rows: the window has moved down 7 rows, the cave's top rows are above it.
        self.buffer_is(cave(12), (2, 16, True), (7, 16))
        terminal.answer("7")
        # The line end behind the answer on the bottom row moves the window one row further; the menu is drawn on
        # the cleared window, and the rows above it keep what the cave left there.
        self.buffer_is([*cave(12)[:8], *menu()], (2, 16, True), (8, 17))


class LeftAsFound(winrun.WineTestCase):
    """The game run by the probe as a command prompt runs a program: the probe takes processed input out of the
    console's input mode and hides the cursor, then reads both back when the game has ended."""

    def run_probed(self):
        terminal, report = start_probed(self)
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
        return terminal, report

    def report(self, path):
        text = poll(lambda: read_file(path), lambda t: t is not None and t.endswith("\n"), "the probe's report")
        mode_set, mode_after, visible_set, visible_after, status = text.split()
        return mode_set, mode_after, visible_set, visible_after, int(status, 16)

    def test_ctrl_c_ends_through_the_handler_and_puts_back_mode_and_cursor(self):
        terminal, path = self.run_probed()
        terminal.type("12")
        terminal.press("C-c")
        mode_set, mode_after, visible_set, visible_after, status = self.report(path)
        self.assertEqual(mode_after, mode_set, "the input mode found at start")
        self.assertEqual(visible_after, visible_set, "the cursor's visibility found at start")
        # STATUS_CONTROL_C_EXIT: the program's handler ended it (wine's default action gives 0).
        self.assertEqual(status, 0xC000013A)

    def test_the_normal_end_puts_back_mode_and_cursor(self):
        terminal, path = self.run_probed()
        # The probe, not the game, owns the console once the game has ended.
        scenarios.play(WineKeys(terminal), scenarios.winning(), last_screen=False)
        mode_set, mode_after, visible_set, visible_after, status = self.report(path)
        self.assertEqual((mode_after, visible_after, status), (mode_set, visible_set, 0))

    def test_ctrl_c_at_a_terminal_ends_the_program_and_leaves_the_terminal_modes(self):
        terminal, run = self.run_in_shell()
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
        terminal.press("C-c")
        self.assertEqual(run.status(), 0xC000013A & 0xFF)
        before, after = run.modes()
        self.assertEqual(after, before)


class RedirectedBesideTheConsole(BesideATerminal, winrun.WineTestCase):
    """One standard handle redirected, the other the console: the sessions of the POSIX tests."""

    INTERRUPTED = 0xC000013A & 0xFF  # STATUS_CONTROL_C_EXIT as the shell sees it


class RedirectedLikePosix(unittest.TestCase):
    """For the same redirected input the Windows build writes exactly the bytes the POSIX build writes."""

    def run_windows(self, answers):
        done = subprocess.run([WINE.launcher], input=answers, capture_output=True, timeout=DEADLINE * 3)
        return done.returncode, done.stdout, done.stderr

    def run_posix(self, answers):
        done = subprocess.run([winrun.posix_binary()], input=answers, capture_output=True, timeout=DEADLINE)
        return done.returncode, done.stdout, done.stderr

    def test_whole_games_and_answer_streams_byte_for_byte(self):
        if not os.access(winrun.posix_binary(), os.X_OK):
            self.skipTest(f"no POSIX build at {winrun.posix_binary()} to compare with")
        for what, answers, expected in STREAMS:
            for ends in (b"\n", b"\r\n"):
                with self.subTest(what, line_end=ends):
                    answers_here = answers.replace(b"\n", ends)
                    windows = self.run_windows(answers_here)
                    self.assertEqual(windows, self.run_posix(answers_here))
                    self.assertEqual(windows, (0, expected, b""))


if __name__ == "__main__":
    unittest.main()
