"""The Windows build under wine in a real terminal (tmux): the fresh menu, whole games, the editing keys on a wrapped
line, key events that a terminal cannot type (written into the console by the console probe), Ctrl+C through the
program's control handler with the console left as found, and redirected whole games compared byte for byte with
the POSIX build."""

import os
import subprocess
import unittest

import winrun  # puts tests/e2e on the path
import harness
from harness import DEADLINE, TerminalTestCase, poll, read_file
from screens import HUNT_WON, PROMPT, answered, cave, menu, prompt_cursor, stream
from test_game import play_to_the_win, step
import test_keys
from test_redirected import STREAMS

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
    WINE = winrun.Wine()
    os.environ["MH_BINARY"] = WINE.launcher


def tearDownModule():
    WINE.close()


class WineTestCase(TerminalTestCase):
    """Each test ends every program left in the prefix, so that the probe finds the one game of the test."""

    def setUp(self):
        WINE.end_programs()
        self.addCleanup(WINE.end_programs)


class Screens(WineTestCase):

    def test_the_fresh_menu_exactly_with_the_cursor_behind_the_prompt(self):
        terminal = self.run_game()
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
        # wine's console hides the terminal's cursor while it redraws: wait for the redraw to end.
        terminal.wait_for(lambda state: state.cursor_visible, "the cursor shown")
        cells, cursor = WINE.row(len(menu()) - 1)
        self.assertEqual(cells, b"? " + b" " * 78)
        self.assertEqual(cursor, (2, len(menu()) - 1, True))

    def test_yes_after_the_win_starts_a_new_game(self):
        terminal = self.run_game()
        play_to_the_win(terminal)
        step(terminal, HUNT_WON, "y")
        step(terminal, menu(), "1")
        terminal.wait_for_screen(cave(12), cursor=prompt_cursor(cave(12)))

    def test_no_after_the_win_ends_with_status_0_leaving_the_last_screen(self):
        terminal, run = self.run_in_shell()
        play_to_the_win(terminal)
        step(terminal, HUNT_WON, "N")
        self.assertEqual(run.status(), 0)
        before, after = run.modes()
        self.assertEqual(after, before, "terminal modes after the program differ from those before it")
        terminal.wait_for_screen(answered(HUNT_WON, "N"), cursor=(0, len(HUNT_WON)))
        terminal.wait_for(lambda state: state.cursor_visible, "the cursor shown")


class WrappedLineUnderWine(WineTestCase):
    """The editing keys of the POSIX end-to-end test on a line over two rows of a 20x6 console. wine's console
    gives Home and End as tmux sends them no key code, so they go as xterm's sequences; it gives Escape with no
    character, so Escape is written into the console as the key record a Windows console gives."""

    SEQUENCES = {"Home": "1b 5b 48", "End": "1b 5b 46"}

    def send(self, terminal, key):
        if key == "Escape":
            WINE.keys(*ESCAPE)
        elif key in self.SEQUENCES:
            terminal.tmux("send-keys", "-t", "t", "-H", *self.SEQUENCES[key].split())
        elif key in test_keys.TMUX_KEYS:
            terminal.press(key)
        else:
            terminal.type(key)

    def test_editing_keys_across_the_rows_of_a_wrapped_line(self):
        line_test = test_keys.WrappedLine()
        terminal = self.run_game(line_test.WIDTH, line_test.HEIGHT)
        terminal.wait_for_screen(line_test.MENU_BOTTOM, (2, 5), what="the menu's prompt on the bottom row")
        terminal.type(line_test.LINE)
        rows, cursor = line_test.expected(line_test.LINE, len(line_test.LINE))
        terminal.wait_for_screen(rows, cursor, what="the long line")
        for keys, line, pos in line_test.STEPS:
            with self.subTest(keys=keys):
                for key in keys:
                    self.send(terminal, key)
                rows, cursor = line_test.expected(line, pos)
                terminal.wait_for_screen(rows, cursor, what=f"the line after {keys}")
        terminal.press("Enter")
        terminal.wait_for_screen(line_test.MENU_BOTTOM, (2, 5), what="the menu again")


class InjectedKeys(WineTestCase):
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


class TallerBuffer(WineTestCase):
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


class LeftAsFound(WineTestCase):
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
        play_to_the_win(terminal)
        step(terminal, HUNT_WON, "N")
        mode_set, mode_after, visible_set, visible_after, status = self.report(path)
        self.assertEqual((mode_after, visible_after, status), (mode_set, visible_set, 0))

    def test_ctrl_c_at_a_terminal_ends_the_program_and_leaves_the_terminal_modes(self):
        terminal, run = self.run_in_shell()
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
        terminal.press("C-c")
        self.assertEqual(run.status(), 0xC000013A & 0xFF)
        before, after = run.modes()
        self.assertEqual(after, before)


class RedirectedBesideTheConsole(WineTestCase):
    """One standard handle redirected, the other the console."""

    def test_input_from_a_file_draws_the_screens_on_the_console_without_prompts(self):
        terminal, run = self.run_in_shell(stdin_bytes=b"1\n")
        self.assertEqual(run.status(), 0)
        terminal.wait_for_screen(cave()[:-1], cursor=(0, len(cave()) - 1))

    def test_output_to_a_file_gets_the_screens_while_keys_come_from_the_console(self):
        terminal, run = self.run_in_shell(stdout="out.txt")

        def output():
            return read_file(terminal.path("out.txt"), "rb")

        poll(output, lambda out: out == stream(menu()) + PROMPT.encode(), "the menu and its prompt in the file")
        terminal.answer("9")
        forms = [stream(menu()) + b"? " + echo + b"\r\n" + stream(menu()) + PROMPT.encode() for echo in (b"9", b"")]
        poll(output, lambda out: out in forms, "the menu drawn again in the file")
        terminal.press("C-c")
        self.assertEqual(run.status(), 0xC000013A & 0xFF)
        self.assertIn(output(), forms, "nothing is added to the file when the program is interrupted")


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
