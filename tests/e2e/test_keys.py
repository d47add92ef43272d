"""The keyboard in a real terminal: the editing keys as tmux sends them on a line that runs over two rows of a small
screen, keys that do nothing, keys typed ahead of the prompts, characters beyond ASCII and control characters."""

import time
import unittest

from harness import TerminalTestCase
from screens import KNIFE, PROMPT, answered, cave, menu, prompt_cursor

TMUX_KEYS = {"Home", "End", "Left", "Right", "Up", "Down", "Delete", "Tab", "Escape", "BSpace", "Enter", "PPage",
             "NPage", "IC", "M-a", *[f"F{n}" for n in range(1, 13)]}
# A lone Escape is told from the start of a sequence only by a pause behind it; a key that follows too soon makes
# the pair Alt with that key. This is longer than the program's wait.
ESCAPE_PAUSE = 0.25


def press_all(terminal, keys):
    """Presses tmux key names and types everything else as literal text, in order."""
    for key in keys:
        if key in TMUX_KEYS:
            terminal.press(key)
            if key == "Escape":
                time.sleep(ESCAPE_PAUSE)
        else:
            terminal.type(key)


class WrappedLine(TerminalTestCase):
    """A 20x6 screen: the menu has scrolled so that its prompt stands on the bottom row; a line of 30 bytes behind
    "? " has scrolled it once more and fills the last two rows (18 bytes on the first, 12 on the second)."""

    WIDTH, HEIGHT = 20, 6
    LINE = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"
    FIRST_ROW = 4  # the row of "? "
    MENU_BOTTOM = ["1) GO TO SUPPLY CAVE", "", "2) GO ON MAMMOTH HUN", "T", "3) START OVER", "?"]
    ABOVE = MENU_BOTTOM[1:-1]

    # (keys, the line afterwards, the edit position afterwards); positions 18 and 19 are the row boundary.
    STEPS = [
        (["Right"], LINE, 30),                               # at the end: nothing
        (["Home"], LINE, 0),
        (["Left"], LINE, 0),                                 # at the start: nothing
        (["Up"], LINE, 0),                                   # fewer than 20 bytes before: nothing
        (["Down"], LINE, 20),
        (["Down"], LINE, 20),                                # fewer than 20 bytes after: nothing
        (["Left", "Left"], LINE, 18),                        # column 1 of the second row
        (["Left"], LINE, 17),                                # from column 1 to the last column above
        (["Right"], LINE, 18),                               # from the last column to column 1 below
        (["End"], LINE, 30),
        (["Up"], LINE, 10),
        (["Down"], LINE, 30),
        (["Delete"], LINE, 30),                              # at the end: nothing on the screen
        (["Home", "Down", "Left", "Left", "Left", "Delete"], "ABCDEFGHIJKLMNOPQSTUVWXYZ0123", 17),
        (["BSpace"], "ABCDEFGHIJKLMNOPSTUVWXYZ0123", 16),
        # Tab stops count from the line's first byte, not from the screen column.
        (["Tab"], "ABCDEFGHIJKLMNOP" + " " * 8 + "STUVWXYZ0123", 24),
        (["Left", "Tab"], "ABCDEFGHIJKLMNOP" + " " * 9 + "STUVWXYZ0123", 24),
        (["Escape"], "", 0),
        (["Escape"], "", 0),                                 # on an empty line: nothing
        (["9"], "9", 1),
        # Keys without an editing action, and Alt with a letter.
        (["F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "PPage", "NPage", "IC",
          "M-a", "Delete"], "9", 1),
    ]

    def expected(self, line, pos):
        text = PROMPT + line
        rows = [text[:self.WIDTH], text[self.WIDTH:]]
        cell = len(PROMPT) + pos
        return [*self.ABOVE, *rows], (cell % self.WIDTH, self.FIRST_ROW + cell // self.WIDTH)

    def test_editing_keys_across_the_rows_of_a_wrapped_line(self):
        terminal = self.run_game(self.WIDTH, self.HEIGHT)
        # Escape reaches the program at once, whatever tmux's own wait for an Escape sequence is.
        terminal.tmux("set-option", "-s", "escape-time", "0")
        terminal.wait_for_screen(self.MENU_BOTTOM, (2, 5), what="the menu's prompt on the bottom row")
        terminal.type(self.LINE)
        rows, cursor = self.expected(self.LINE, len(self.LINE))
        terminal.wait_for_screen(rows, cursor, what="the long line")
        for keys, line, pos in self.STEPS:
            with self.subTest(keys=keys):
                press_all(terminal, keys)
                rows, cursor = self.expected(line, pos)
                terminal.wait_for_screen(rows, cursor, what=f"the line after {keys}")
        # "9" is no menu choice: the menu comes again, drawn on a cleared screen.
        terminal.press("Enter")
        terminal.wait_for_screen(self.MENU_BOTTOM, (2, 5), what="the menu again")


class TypedAhead(TerminalTestCase):

    def test_lines_sent_in_one_burst_go_to_successive_prompts(self):
        terminal = self.run_game()
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
        # Two answers that show the menu again, one that opens the cave, one that buys the knife there.
        terminal.type("9\r9\r1\r4\r")
        terminal.wait_for_screen(cave(9, (KNIFE,)), cursor=prompt_cursor(cave()))


class Characters(TerminalTestCase):

    # (typed after "x", the line shown afterwards): characters of code page 437 are one byte and one cell each;
    # the others are dropped, and so is a character that stands for a control code.
    CASES = [
        ("é", "xé"),
        ("ß", "xß"),
        ("αΣ", "xαΣ"),
        ("⌂", "x⌂"),
        ("€", "x"),
        ("日", "x"),
        ("😀", "x"),
        ("☺", "x"),
    ]

    def test_characters_beyond_ascii(self):
        terminal = self.run_game()
        for typed, line in self.CASES:
            with self.subTest(typed=typed):
                terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
                terminal.type("x" + typed)
                # The y behind shows that the cursor stands right behind the line.
                terminal.type("y")
                terminal.wait_for_screen(answered(menu(), line + "y"), cursor=(len(PROMPT + line) + 1, 8))
                terminal.press("Enter")

    def test_control_characters_change_nothing_on_the_line(self):
        terminal = self.run_game()
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
        terminal.type("ab")
        typed = answered(menu(), "ab")
        terminal.wait_for_screen(typed, cursor=(4, 8))
        # Everything but Ctrl+H, I, J, M (the editing keys) and the three signal keys; ^S, ^Q, ^V, ^O and ^D are not
        # taken by the terminal either.
        for key in ["C-@", "C-a", "C-b", "C-d", "C-e", "C-f", "C-g", "C-k", "C-l", "C-n", "C-o", "C-p", "C-q", "C-r",
                    "C-s", "C-t", "C-u", "C-v", "C-w", "C-x", "C-y", "C-]", "C-^", "C-_"]:
            with self.subTest(key=key):
                terminal.press(key)
                terminal.type("c")
                typed = answered(menu(), typed[-1][2:] + "c")
                terminal.wait_for_screen(typed, cursor=(len(typed[-1]), 8), what=f"the line after {key} and c")


if __name__ == "__main__":
    unittest.main()
