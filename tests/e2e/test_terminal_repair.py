"""What a user meets on a real terminal, in tmux: text that another process writes on the terminal is gone after
the next cleared screen and after Ctrl+L, so is a terminal state another program left (a scroll region, a colour,
origin and insert mode), a refused key rings the terminal's bell without holding up the keys after it, and on a dumb
terminal a stop and `fg` leave the prompt and the line typed so far on the screen again."""

import shlex
import time
import unittest

from harness import TerminalTestCase, binary
from screens import answered, cave, menu, prompt_cursor

MESSAGE = "*** SYSTEM MESSAGE ***"


def write_to_pane_tty(terminal, text):
    """Writes text on the pane's terminal as another process would (wall, a background job)."""
    tty = terminal.tmux("display-message", "-p", "-t", "t", "#{pane_tty}").strip()
    with open(tty, "w") as device:
        device.write(text)


class ForeignText(TerminalTestCase):

    def test_foreign_text_is_gone_after_the_next_screen(self):
        terminal = self.run_game()
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
        # Behind the prompt, past the end of the rows the next screen writes there.
        write_to_pane_tty(terminal, " " * 30 + MESSAGE)
        terminal.wait_for(lambda state: any(MESSAGE in row for row in state.rows), "the message on the screen")
        terminal.answer("1")
        terminal.wait_for_screen(cave(), cursor=prompt_cursor(cave()), what="the cave, with no trace of the message")

    def test_ctrl_l_repaints_the_window_with_the_line_and_the_cursor_where_they_were(self):
        terminal = self.run_game()
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
        terminal.type("123")
        terminal.press("Left", "Left")
        shown = answered(menu(), "123")
        terminal.wait_for_screen(shown, cursor=(3, len(menu()) - 1))
        write_to_pane_tty(terminal, "\x1b[2;5H" + MESSAGE + "\r\n" + MESSAGE)
        terminal.wait_for(lambda state: any(MESSAGE in row for row in state.rows), "the message on the screen")
        terminal.press("C-l")
        terminal.wait_for_screen(shown, cursor=(3, len(menu()) - 1), what="the screen drawn again, as it was")
        # The key inserted nothing: the line goes on where it was.
        terminal.type("x")
        terminal.wait_for_screen(answered(menu(), "1x23"), cursor=(4, len(menu()) - 1))


# A scroll region over rows 5 to 10, SGR 31 (red), origin mode, insert mode and the line-drawing set in G0.
STRANGE_STATE = "\x1b[5;10r\x1b[31m\x1b[?6h\x1b[4h\x1b(0"


def attribute_sequences(terminal):
    """The escape sequences tmux shows in the pane's cells (capture-pane -e): none while every cell is normal."""
    captured = terminal.tmux("capture-pane", "-e", "-p", "-t", "t")
    return [part[:12] for part in captured.split("\x1b")[1:]]


class StrangeState(TerminalTestCase):

    def test_ctrl_l_puts_back_the_state_another_program_left(self):
        terminal = self.run_game()
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
        terminal.answer("1")
        terminal.type("xy")
        shown = answered(cave(), "xy")
        terminal.wait_for_screen(shown, cursor=(4, len(cave()) - 1))
        write_to_pane_tty(terminal, STRANGE_STATE + "\x1b[2;1H" + MESSAGE)
        terminal.wait_for(lambda state: any(MESSAGE[3:] in row for row in state.rows), "the message on the screen")
        terminal.press("C-l")
        terminal.wait_for_screen(shown, cursor=(4, len(cave()) - 1), what="the cave drawn again, whole")
        self.assertEqual(attribute_sequences(terminal), [], "a cell with an attribute other than normal")
        # Insert mode is off and the cursor counts from the top-left cell: a key at the line's start replaces
        # nothing and pushes nothing beyond the line.
        terminal.press("Home")
        terminal.type("z")
        terminal.wait_for_screen(answered(cave(), "zxy"), cursor=(3, len(cave()) - 1))
        self.assertEqual(attribute_sequences(terminal), [])

    def test_the_first_screen_puts_back_the_state_the_last_program_left(self):
        terminal = self.terminal()
        terminal.start(f"printf '{STRANGE_STATE.replace(chr(27), chr(92) + '033')}'; exec {shlex.quote(binary())}")
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()), what="the menu, whole, from the top row")
        self.assertEqual(attribute_sequences(terminal), [], "a cell with an attribute other than normal")
        terminal.answer("1")
        terminal.wait_for_screen(cave(), cursor=prompt_cursor(cave()))
        self.assertEqual(attribute_sequences(terminal), [])


class Bell(TerminalTestCase):

    def test_twenty_refused_deletes_then_a_key_that_shows_within_a_second(self):
        terminal = self.run_game()
        terminal.wait_for_screen(menu())
        terminal.type("12")
        terminal.wait_for_screen(answered(menu(), "12"))
        began = time.monotonic()
        # Delete at the end of the line is refused with the bell, each time.
        terminal.press(*["DC"] * 20)
        terminal.type("3")
        state = terminal.wait_for_screen(answered(menu(), "123"), cursor=(5, len(menu()) - 1))
        self.assertLess(time.monotonic() - began, 1.0, state.dump())


class DumbTerminal(TerminalTestCase):

    def test_after_ctrl_z_and_fg_the_prompt_and_the_line_are_written_again(self):
        terminal = self.terminal()
        terminal.start("env PS1='$ ' ENV= sh -i")
        terminal.wait_for(lambda s: s.rows[0] == "$", "the shell's prompt")
        terminal.answer(f"TERM=dumb {shlex.quote(binary())}")
        terminal.wait_for(lambda s: s.rows[s.cursor[1]] == "?" and s.cursor[0] == 2, "the first prompt")
        terminal.type("1")
        terminal.wait_for(lambda s: s.rows[s.cursor[1]] == "? 1", "the line typed")
        terminal.press("C-z")
        terminal.wait_for(lambda s: s.rows[s.cursor[1]] == "$" and s.cursor[0] == 2, "the shell's prompt after Ctrl+Z")
        terminal.answer("fg")
        state = terminal.wait_for(lambda s: s.rows[s.cursor[1]] == "? 1" and s.cursor[0] == 3,
                                  "the prompt and the line again, below the shell's lines")
        self.assertIn("$ fg", state.rows[:state.cursor[1]], state.dump())
        # The line goes on where it was: "1 " opens the cave.
        terminal.answer(" ")
        terminal.wait_for(lambda s: "WELCOME TO THE HUNT SUPPLY CAVE." in s.rows, "the cave")


if __name__ == "__main__":
    unittest.main()
