"""What a user does on a real terminal when something goes wrong, in tmux: a refused key rings the terminal's bell
without holding up the keys after it."""

import time
import unittest

from harness import TerminalTestCase
from screens import answered, menu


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


if __name__ == "__main__":
    unittest.main()
