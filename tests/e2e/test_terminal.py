"""The game in a real terminal: its screens cell by cell, the line editor at the edges of a small screen, and how
the program leaves the terminal when it is interrupted or stopped."""

import os
import shlex
import signal
import subprocess
import unittest

from harness import TerminalTestCase, binary, wait_for_file
from screens import PROMPT, answered, cave, menu, prompt_cursor


class Screens(TerminalTestCase):

    def test_fresh_menu_is_drawn_from_the_top_with_the_cursor_behind_the_prompt(self):
        # The program emits its own sequences whatever TERM says; the picture must not depend on it.
        for term in ("tmux-256color", "screen", "xterm-256color"):
            with self.subTest(term=term):
                terminal = self.run_game(term=term)
                state = terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
                self.assertTrue(state.cursor_visible, state.dump())

    def test_rows_as_wide_as_the_screen_and_wider_on_a_narrow_terminal(self):
        terminal = self.run_game(width=20, height=14)
        # "1) GO TO SUPPLY CAVE" fills the row exactly: the line end after it leaves an empty row.
        # "2) GO ON MAMMOTH HUNT" is one byte too long: its T wraps onto the next row.
        terminal.wait_for_screen([*menu()[:5], "1) GO TO SUPPLY CAVE", "", "2) GO ON MAMMOTH HUN", "T",
                                  "3) START OVER", PROMPT], cursor=(2, 10))

    def test_the_menu_replaces_what_the_terminal_showed_before(self):
        # A shell's earlier output fills the screen and leaves the cursor in the middle of the bottom row.
        terminal, _ = self.run_in_shell(prelude="seq 1 40; printf 'half a line'")
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))

    def test_answers_that_select_nothing_draw_the_menu_afresh(self):
        terminal = self.run_game()
        for answer in ("9", "abc", "3.5", "-1", "1e400"):
            with self.subTest(answer=answer):
                terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
                terminal.type(answer)
                terminal.wait_for_screen(answered(menu(), answer), cursor=(len(PROMPT + answer), 8),
                                         what=f"the echo of {answer!r}")
                terminal.press("Enter")
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()), what="the menu after the last answer")
        # Clearing blanks the screen in place: no screen is pushed into the scrollback.
        self.assertEqual(terminal.history_size(), 0)

    def test_choice_1_opens_the_supply_cave(self):
        terminal = self.run_game()
        terminal.wait_for_screen(menu())
        terminal.answer("1")
        state = terminal.wait_for_screen(cave(), cursor=prompt_cursor(cave()))
        self.assertTrue(state.cursor_visible, state.dump())

    def test_ctrl_j_and_ctrl_m_end_a_line_as_enter_does(self):
        terminal = self.run_game()
        terminal.wait_for_screen(menu())
        terminal.press("1", "C-j")
        terminal.wait_for_screen(cave(), cursor=prompt_cursor(cave()))
        terminal.press("7", "C-m")
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))

    def test_keys_typed_ahead_wait_for_the_following_prompts(self):
        terminal = self.run_game()
        terminal.wait_for_screen(menu())
        # Three lines in one burst: the first opens the cave, the second leaves it, the third opens it again.
        terminal.press("1", "Enter", "7", "Enter", "1", "Enter")
        terminal.wait_for_screen(cave(), cursor=prompt_cursor(cave()))


class EditorAtTheEdges(TerminalTestCase):
    """A 22x6 screen: the menu has scrolled, the prompt stands on the bottom row, and 20 bytes fill that row."""

    WIDTH, HEIGHT = 22, 6
    MENU_BOTTOM = menu()[-6:]  # the last six rows of the menu, the prompt row at the bottom

    def small_menu(self):
        terminal = self.run_game(self.WIDTH, self.HEIGHT)
        terminal.wait_for_screen(self.MENU_BOTTOM, cursor=(2, 5), what="the bottom of the menu in a small pane")
        # The rows that ran off the top went into the scrollback, as on a console they stay in the buffer above.
        self.assertEqual(terminal.history_size(), len(menu()) - self.HEIGHT)
        return terminal

    def test_a_line_reaching_the_bottom_right_corner_scrolls_and_moves_to_the_new_bottom_row(self):
        terminal = self.small_menu()
        terminal.type("ABCDEFGHIJKLMNOPQRS")
        above = self.MENU_BOTTOM[:-1]
        terminal.wait_for_screen([*above, "? ABCDEFGHIJKLMNOPQRS"], cursor=(21, 5),
                                 what="19 bytes: the cursor in the corner cell, nothing scrolled")
        terminal.type("T")
        terminal.wait_for_screen([*above[1:], "? ABCDEFGHIJKLMNOPQRST", ""], cursor=(0, 5),
                                 what="the corner filled: one row scrolled, the cursor at column 1 of the bottom row")
        terminal.type("UV")
        terminal.wait_for_screen([*above[1:], "? ABCDEFGHIJKLMNOPQRST", "UV"], cursor=(2, 5))

    def test_keys_move_and_insert_across_the_rows_of_a_long_line(self):
        terminal = self.small_menu()
        above = self.MENU_BOTTOM[1:-1]
        terminal.type("ABCDEFGHIJKLMNOPQRSTUV")
        terminal.wait_for_screen([*above, "? ABCDEFGHIJKLMNOPQRST", "UV"], cursor=(2, 5))
        terminal.press("Up")
        terminal.wait_for_screen([*above, "? ABCDEFGHIJKLMNOPQRST", "UV"], cursor=(2, 4), what="Up: the cell above")
        # Inserting at the front moves the whole line on by one cell, over the row boundary.
        terminal.type("x")
        terminal.wait_for_screen([*above, "? xABCDEFGHIJKLMNOPQRS", "TUV"], cursor=(3, 4))
        terminal.press("End")
        terminal.wait_for_screen([*above, "? xABCDEFGHIJKLMNOPQRS", "TUV"], cursor=(3, 5))
        terminal.press("Left", "Left", "Left", "Left")
        terminal.wait_for_screen([*above, "? xABCDEFGHIJKLMNOPQRS", "TUV"], cursor=(21, 4),
                                 what="Left from column 1: the last column of the row above")
        # Delete takes the S under the cursor: the rest of the line comes back over the row boundary.
        terminal.press("Delete")
        terminal.wait_for_screen([*above, "? xABCDEFGHIJKLMNOPQRT", "UV"], cursor=(21, 4))

    def test_backspace_from_column_1_goes_back_to_the_last_column_of_the_row_above(self):
        terminal = self.small_menu()
        # 19 blanks and a 2 fill the prompt row; 3 and 4 go onto the next row.
        terminal.type(" " * 19 + "234")
        above = self.MENU_BOTTOM[1:-1]
        full_row = "?" + " " * 20 + "2"
        terminal.wait_for_screen([*above, full_row, "34"], cursor=(2, 5))
        terminal.press("BSpace", "BSpace")
        terminal.wait_for_screen([*above, full_row, ""], cursor=(0, 5), what="the second row emptied")
        terminal.press("BSpace")
        terminal.wait_for_screen([*above, "?", ""], cursor=(21, 4),
                                 what="Backspace in column 1: the cursor in the last column above, the 2 erased")
        terminal.type("1")
        terminal.wait_for_screen([*above, "?" + " " * 20 + "1", ""], cursor=(0, 5))
        # The line is now 19 blanks and a 1: the cave opens, its last rows wrapped to the narrow screen.
        terminal.press("Enter")
        terminal.wait_for_screen([" 6) EXTRA FOOD 2 SHELL", "S", " 7) LEAVE SUPPLY CAVE", "", "CHOOSE ITEM", "?"],
                                 cursor=(2, 5), what="the supply cave")


def send_signal(number):
    return lambda terminal, run: os.kill(run.pid(), number)


def terminal_modes(tty):
    return subprocess.run(["stty", "-F", tty, "-g"], capture_output=True, text=True, check=True).stdout.strip()


class LeavingTheTerminal(TerminalTestCase):
    """However the program is stopped, the shell gets its terminal back as it was: the same modes, the cursor shown.

    The program dies by the signal itself, so sh reports 128 + the signal's number, and nothing is written over the
    screen: the line typed so far stays, and the cursor stays behind it."""

    STOPS = [
        ("Ctrl+C", lambda terminal, run: terminal.press("C-c"), signal.SIGINT),
        ("SIGTERM", send_signal(signal.SIGTERM), signal.SIGTERM),
        ("SIGHUP", send_signal(signal.SIGHUP), signal.SIGHUP),
        ("SIGQUIT", send_signal(signal.SIGQUIT), signal.SIGQUIT),
    ]

    def test_stopped_at_the_prompt(self):
        for what, stop, number in self.STOPS:
            with self.subTest(what):
                terminal, run = self.run_in_shell()
                typed = answered(menu(), "12")
                terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
                terminal.type("12")
                terminal.wait_for_screen(typed, cursor=(4, 8))
                # Restoring means something only if the program changed the modes while it reads keys.
                tty = terminal.tmux("display-message", "-p", "-t", "t", "#{pane_tty}").strip()
                self.assertNotEqual(terminal_modes(tty), wait_for_file(terminal.path("before")).strip(),
                                    "the program reads keys with its own terminal modes")

                stop(terminal, run)
                self.assertEqual(run.status(), 128 + number)
                before, after = run.modes()
                self.assertEqual(after, before, "terminal modes after the program differ from those before it")
                state = terminal.wait_for_screen(typed, cursor=(4, 8), what="the screen as the program left it")
                self.assertTrue(state.cursor_visible, state.dump())

class JobControl(TerminalTestCase):

    def test_ctrl_z_gives_the_shell_its_terminal_and_fg_brings_the_line_back(self):
        terminal = self.terminal()
        q = shlex.quote
        before, after = terminal.path("before"), terminal.path("after")
        terminal.start("env PS1='$ ' bash --norc --noprofile -i")
        terminal.wait_for(lambda s: s.rows[0] == "$", "the shell's prompt")
        terminal.type(f"stty -g > {q(before)}; {q(binary())}")
        terminal.press("Enter")
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
        terminal.type("1")
        terminal.wait_for_screen(answered(menu(), "1"))
        terminal.press("C-z")
        terminal.wait_for(lambda s: "$" in s.rows, "the shell's prompt after the stop")
        terminal.type(f"stty -g > {q(after)}")
        terminal.press("Enter")
        self.assertEqual(wait_for_file(after), wait_for_file(before), "the stopped program left its terminal modes")
        # Back in the foreground the screen is drawn again with the line typed so far, which Enter then answers.
        terminal.type("fg")
        terminal.press("Enter")
        terminal.wait_for_screen(answered(menu(), "1"), cursor=(3, 8), what="the menu drawn again after fg")
        terminal.press("Enter")
        terminal.wait_for_screen(cave(), cursor=prompt_cursor(cave()))


if __name__ == "__main__":
    unittest.main()
