"""Whole games played at a real terminal: buying, a failed and a won hunt, the play-again question and the end."""

import unittest

from harness import TerminalTestCase
from screens import (DIGGING_STICK, HUNT_NOT_CLOSE, HUNT_WON, KNIFE, SPEAR, STONES, PROMPT, answered, cave, menu,
                     not_enough, prompt_cursor)

WINNING_KIT = (SPEAR, STONES, KNIFE)


def step(terminal, screen, answer):
    """Waits for a screen waiting at its prompt, types the answer, waits for its echo and presses Enter."""
    terminal.wait_for_screen(screen, cursor=prompt_cursor(screen))
    if answer:
        terminal.type(answer)
        terminal.wait_for_screen(answered(screen, answer), cursor=(len(PROMPT + answer), len(screen) - 1),
                                 what=f"the echo of {answer!r}")
    terminal.press("Enter")


def play_to_the_win(terminal):
    """A fresh run: spear, knife and stones bought; the first hunt fails, the second one wins."""
    step(terminal, menu(), "1")
    step(terminal, cave(12), "1")
    step(terminal, cave(8, [SPEAR]), "4")
    step(terminal, cave(5, [SPEAR, KNIFE]), "3")
    step(terminal, cave(2, WINNING_KIT), "7")
    step(terminal, menu(WINNING_KIT), "2")
    step(terminal, HUNT_NOT_CLOSE, "")
    step(terminal, menu(WINNING_KIT), "2")


class WholeGame(TerminalTestCase):

    def test_yes_after_the_win_starts_a_new_game_with_12_seashells(self):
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
        # Nothing is written after the answer: the cursor stands at the start of the row below it.
        state = terminal.wait_for_screen(answered(HUNT_WON, "N"), cursor=(0, len(HUNT_WON)))
        self.assertTrue(state.cursor_visible, state.dump())


class Cave(TerminalTestCase):

    def test_an_item_too_dear_pauses_then_shows_the_cave_unchanged(self):
        terminal = self.run_game()
        step(terminal, menu(), "1")
        step(terminal, cave(12), "1")
        step(terminal, cave(8, [SPEAR]), "1")
        step(terminal, cave(4, [SPEAR]), "1")
        step(terminal, cave(0, [SPEAR]), "1")
        # The pause takes any line, commas included, and changes nothing.
        step(terminal, not_enough(0, [SPEAR], "1"), "5,6")
        step(terminal, cave(0, [SPEAR]), "7")
        terminal.wait_for_screen(menu([SPEAR]))

    def test_start_over_forgets_the_purchases(self):
        terminal = self.run_game()
        step(terminal, menu(), "1")
        step(terminal, cave(12), "2")
        step(terminal, cave(10, [DIGGING_STICK]), "7")
        step(terminal, menu([DIGGING_STICK]), "3")
        step(terminal, menu(), "1")
        terminal.wait_for_screen(cave(12), cursor=prompt_cursor(cave(12)))


if __name__ == "__main__":
    unittest.main()
