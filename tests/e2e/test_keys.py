"""The keyboard in a real terminal: the control characters as tmux sends them. The editing keys, keys typed ahead and
characters beyond ASCII are scenarios that every console plays (tests/scenarios.json, test_scenarios.py)."""

import unittest

from harness import TerminalTestCase
from screens import answered, menu, prompt_cursor


class Characters(TerminalTestCase):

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
