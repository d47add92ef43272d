"""The game in a real terminal: its screens cell by cell, the line editor at the edges of a small screen, and how
the program leaves the terminal when it is interrupted."""

import os
import signal
import subprocess
import unittest

from harness import TerminalTestCase, wait_for_file
from screens import PROMPT, answered, cave, menu, prompt_cursor


class Screens(TerminalTestCase):

    def test_fresh_menu_is_drawn_from_the_top_with_the_cursor_behind_the_prompt(self):
        # The program emits its own sequences whatever TERM says; the picture must not depend on it.
        for term in ("tmux-256color", "screen", "xterm-256color"):
            with self.subTest(term=term):
                terminal = self.run_game(term=term)
                state = terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
                self.assertTrue(state.cursor_visible, state.dump())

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

    def test_choice_1_opens_the_supply_cave(self):
        terminal = self.run_game()
        terminal.wait_for_screen(menu())
        terminal.answer("1")
        state = terminal.wait_for_screen(cave(), cursor=prompt_cursor(cave()))
        self.assertTrue(state.cursor_visible, state.dump())

    def test_keys_typed_ahead_wait_for_the_following_prompts(self):
        terminal = self.run_game()
        terminal.wait_for_screen(menu())
        # Three lines in one burst: the first opens the cave, the second leaves it, the third opens it again.
        terminal.press("1", "Enter", "7", "Enter", "1", "Enter")
        terminal.wait_for_screen(cave(), cursor=prompt_cursor(cave()))


class EditingKeys(TerminalTestCase):

    # (typed text and tmux key names in order, the prompt row afterwards, the cursor column afterwards)
    CASES = [
        (["abc", "Home", "x"], "? xabc", 3),
        (["abc", "Left", "Left", "BSpace"], "? bc", 2),
        (["abc", "Home", "Delete"], "? bc", 2),
        (["abc", "Home", "Right", "End", "d"], "? abcd", 6),
        (["a", "Right", "Home", "Left", "b"], "? ba", 3),
        (["ab", "Tab", "c"], "? ab      c", 11),
        (["abc", "Left", "Escape"], "?", 2),
    ]

    def test_the_editing_keys_of_a_real_terminal(self):
        terminal = self.run_game()
        for keys, row, column in self.CASES:
            with self.subTest(keys=keys):
                terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
                for key in keys:
                    if key in ("Home", "End", "Left", "Right", "BSpace", "Delete", "Tab", "Escape"):
                        terminal.press(key)
                    else:
                        terminal.type(key)
                terminal.wait_for_screen([*menu()[:-1], row], cursor=(column, 8))
                # Not a number: the menu comes again for the next case.
                terminal.press("Enter")


class EditorAtTheEdges(TerminalTestCase):
    """A 22x6 screen: the menu has scrolled, the prompt stands on the bottom row, and 20 bytes fill that row."""

    WIDTH, HEIGHT = 22, 6
    MENU_BOTTOM = menu()[-6:]  # the last six rows of the menu, the prompt row at the bottom

    def small_menu(self):
        terminal = self.run_game(self.WIDTH, self.HEIGHT)
        terminal.wait_for_screen(self.MENU_BOTTOM, cursor=(2, 5), what="the bottom of the menu in a small pane")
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


def terminal_modes(tty):
    return subprocess.run(["stty", "-F", tty, "-g"], capture_output=True, text=True, check=True).stdout.strip()


class LeavingTheTerminal(TerminalTestCase):
    """However the program ends, the shell gets its terminal back as it was: the same modes, the cursor shown.

    Exit statuses as sh reports them: 130 after Ctrl+C (SIGINT), 143 after SIGTERM; the program dies by the signal
    itself, with nothing written over the screen."""

    def interrupted_at_the_prompt(self, interrupt, expected_status):
        terminal, run = self.run_in_shell()
        typed = answered(menu(), "12")
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
        terminal.type("12")
        terminal.wait_for_screen(typed, cursor=(4, 8))
        tty = terminal.tmux("display-message", "-p", "-t", "t", "#{pane_tty}").strip()
        # Restoring means something only if the program changed the modes while it reads keys.
        self.assertNotEqual(terminal_modes(tty), wait_for_file(terminal.path("before")).strip(),
                            "the program reads keys with its own terminal modes")

        interrupt(terminal, run)
        self.assertEqual(run.status(), expected_status)
        before, after = run.modes()
        self.assertEqual(after, before, "terminal modes after the program differ from those before it")
        state = terminal.wait_for_screen(typed, cursor=(4, 8), what="the screen as the program left it")
        self.assertTrue(state.cursor_visible, state.dump())

    def test_ctrl_c_at_the_prompt(self):
        self.interrupted_at_the_prompt(lambda terminal, run: terminal.press("C-c"), 128 + signal.SIGINT)

    def test_sigterm_at_the_prompt(self):
        self.interrupted_at_the_prompt(lambda terminal, run: os.kill(run.pid(), signal.SIGTERM),
                                       128 + signal.SIGTERM)


if __name__ == "__main__":
    unittest.main()
