"""A line taller than the window, and a window resized while a line is typed, in a real terminal (tmux): the window
shows the part of the line that holds the edit position with the cursor on its cell, Home and the keys toward the
start never write a second copy, Ctrl+L after a resize lays the line out again at the new size, and the answer at
Enter is what was typed."""

import unittest

from harness import TerminalTestCase
from screens import PROMPT, cave, menu

LONG_LINE = "a" * 250 + "b" * 250


def laid_out(line, origin, width, height, above=()):
    """The rows of a window that shows `above` on its top rows and "? " and `line` laid out from window cell
    `origin` (cells counted from the window's top-left; negative when the prompt's row is above the window)."""
    rows = []
    for y in range(height):
        cells = []
        for x in range(width):
            index = y * width + x - origin
            if -2 <= index < 0:
                cells.append(PROMPT[index + 2])
            elif 0 <= index < len(line):
                cells.append(line[index])
            else:
                cells.append(" ")
        row = "".join(cells).rstrip()
        if y < len(above) and y * width < origin - 2:
            row = above[y]
        rows.append(row)
    return rows


def wait_for_menu(terminal):
    """Waits for the menu's prompt with the cursor behind it, wherever the window's size puts it."""
    terminal.wait_for(lambda s: s.cursor[0] == 2 and s.rows[s.cursor[1]] == PROMPT.rstrip()
                      and s.cursor[1] > 0 and s.rows[s.cursor[1] - 1] == "3) START OVER", "the menu")


class LongLines(TerminalTestCase):
    """A line of 500 at the cave's prompt, which stands on the window's bottom row."""

    SIZES = [(40, 10), (20, 5)]

    def cave_prompt(self, width, height):
        terminal = self.run_game(width, height)
        wait_for_menu(terminal)
        terminal.answer("1")
        terminal.wait_for(lambda s: s.rows[-2] == "CHOOSE ITEM" and s.cursor == (2, height - 1), "the cave")
        return terminal

    @staticmethod
    def paste(terminal, text):
        for at in range(0, len(text), 100):
            terminal.type(text[at:at + 100])

    @staticmethod
    def press_times(terminal, key, times):
        for done in range(0, times, 50):
            terminal.press(*[key] * min(50, times - done))

    def expect(self, terminal, line, pos, cursor, what):
        """The cursor at `cursor` on byte `pos`, and the window exactly the line laid out from there."""
        width, height = terminal.width, terminal.height
        origin = cursor[1] * width + cursor[0] - pos
        terminal.wait_for_screen(laid_out(line, origin, width, height), cursor=cursor, what=what)

    def test_a_line_taller_than_the_window(self):
        for width, height in self.SIZES:
            with self.subTest(size=(width, height)):
                terminal = self.cave_prompt(width, height)
                end = ((2 + 500) % width, height - 1)
                self.paste(terminal, LONG_LINE)
                self.expect(terminal, LONG_LINE, 500, end, "the line's end on the bottom row")
                terminal.press("Home")
                self.expect(terminal, LONG_LINE, 0, (2, 0), "Home: the line from its prompt on the top row")
                terminal.press("End")
                self.expect(terminal, LONG_LINE, 500, end, "End: the end on the bottom row again")
                # Left up to the top-left cell, then once more: across the top row.
                top_first = 500 - ((height - 1) * width + end[0])
                self.press_times(terminal, "Left", 500 - top_first)
                self.expect(terminal, LONG_LINE, top_first, (0, 0), "Left up to the top-left cell")
                terminal.press("Left")
                row = (2 + top_first - 1) // width
                self.expect(terminal, LONG_LINE, top_first - 1, (width - 1, row if row < height else height - 1),
                            "Left across the top row")
                terminal.press("Home")
                terminal.type("Z")
                self.expect(terminal, "Z" + LONG_LINE, 1, (3, 0), "a letter typed at the start")
                terminal.press("End")
                self.expect(terminal, "Z" + LONG_LINE, 501, ((2 + 501) % width, height - 1), "End after it")
                terminal.press("Escape")
                terminal.wait_for_screen([PROMPT], cursor=(2, 0), what='Escape: "? " on the top row, no line')

    def test_enter_gives_what_was_typed(self):
        # 498 zeros and 31: Home, a zero at the start, End, Left and Backspace leave zeros and 1, the cave's choice.
        # A key that edited the wrong byte leaves 30, 31 or 310, which the menu refuses.
        for width, height in self.SIZES:
            with self.subTest(size=(width, height)):
                terminal = self.run_game(width, height)
                wait_for_menu(terminal)
                self.paste(terminal, "0" * 498 + "31")
                terminal.press("Home")
                terminal.type("0")
                terminal.press("End")
                terminal.press("Left")
                terminal.press("BSpace")
                self.expect(terminal, "0" * 499 + "1", 499, ((2 + 499) % width, height - 1), "the edited line")
                terminal.press("Enter")
                terminal.wait_for(lambda s: s.rows[-2] == "CHOOSE ITEM" and s.cursor == (2, height - 1),
                                  "the cave, chosen by the edited line")


class ResizedMidLine(TerminalTestCase):
    """150 letters typed at the cave's prompt (row 16 of 80x25), the window resized, then Ctrl+L."""

    LINE = "".join(chr(ord("a") + i % 26) for i in range(150))
    PROMPT_ROW = len(cave()) - 1

    def typed(self, width=80, height=25):
        terminal = self.run_game(width, height)
        wait_for_menu(terminal)
        terminal.answer("1")
        terminal.wait_for(lambda s: s.rows[len(cave()) - 2 - max(0, len(cave()) - height)] == "CHOOSE ITEM",
                          "the cave")
        terminal.type(self.LINE)
        return terminal

    def resize(self, terminal, width, height):
        terminal.tmux("resize-window", "-t", "t", "-x", str(width), "-y", str(height))
        terminal.width, terminal.height = width, height

    def expect(self, terminal, line, pos, prompt_row, above, what):
        """The prompt on `prompt_row` with `line` laid out behind it at the window's width, `above` over it, and
        the cursor on byte `pos`."""
        width, height = terminal.width, terminal.height
        origin = prompt_row * width + 2
        cursor = ((origin + pos) % width, (origin + pos) // width)
        terminal.wait_for_screen(laid_out(line, origin, width, height, above), cursor=cursor, what=what)

    def keys_at_the_new_width(self, terminal, prompt_row, above):
        terminal.press("Home")
        self.expect(terminal, self.LINE, 0, prompt_row, above, "Home: the cursor behind the prompt")
        terminal.type("Z")
        self.expect(terminal, "Z" + self.LINE, 1, prompt_row, above, "a letter typed at the start")
        terminal.press("End")
        self.expect(terminal, "Z" + self.LINE, 151, prompt_row, above, "End: the cursor after the last letter")

    def test_grown_then_ctrl_l(self):
        terminal = self.typed()
        self.resize(terminal, 132, 43)
        terminal.press("C-l")
        above = cave()[:-1]
        self.expect(terminal, self.LINE, 150, self.PROMPT_ROW, above, "the line at 132 columns")
        self.keys_at_the_new_width(terminal, self.PROMPT_ROW, above)

    def test_shrunk_then_ctrl_l(self):
        terminal = self.typed()
        self.resize(terminal, 60, 20)
        terminal.press("C-l")
        above = cave()[:-1]
        self.expect(terminal, self.LINE, 150, self.PROMPT_ROW, above, "the line at 60 columns")
        self.keys_at_the_new_width(terminal, self.PROMPT_ROW, above)

    def test_shrunk_below_the_cursor_row_then_ctrl_l(self):
        # The cursor's row (17) is beyond 12 rows: the console drops 6 rows from the top, the prompt's row is 10;
        # at 60 columns the line takes three rows, so the screen scrolls one more and the prompt is on row 9.
        terminal = self.typed()
        self.resize(terminal, 60, 12)
        terminal.press("C-l")
        above = cave()[7:-1]
        self.expect(terminal, self.LINE, 150, 9, above, "the line at 60x12")
        self.keys_at_the_new_width(terminal, 9, above)

    def test_prompt_row_scrolled_above_the_window_then_grown_and_ctrl_l(self):
        # At 20x5 the 150 letters take 8 rows: the prompt's row has scrolled out of the window. At 80x25 the line
        # fits again: it is drawn from its prompt on the top row.
        terminal = self.typed(20, 5)
        terminal.wait_for(lambda s: s.cursor == (12, 4), "the line's end on the bottom row")
        self.resize(terminal, 80, 25)
        terminal.press("C-l")
        self.expect(terminal, self.LINE, 150, 0, (), "the line from the top row at 80 columns")
        self.keys_at_the_new_width(terminal, 0, ())


if __name__ == "__main__":
    unittest.main()
