"""The game in real xterm and kitty under Xvfb, typed with real X key events that the terminal itself encodes, read
from the terminal's own screen: the scenarios of tests/scenarios.json (the menu, a whole game to its end with the
terminal's modes as found, the editing keys), Alt with keypad digits, a resize, Ctrl+C, and Ctrl+Z then fg with the
game under a shell command. Run by scripts/terminals-check."""

import shlex
import signal
import unittest

from x_terminals import Display, Kitty, Xterm, wait_for_file

import scenarios
from harness import binary
from screens import answered, cave, menu, prompt_cursor

DISPLAY = None


def setUpModule():
    global DISPLAY
    DISPLAY = Display()


def tearDownModule():
    DISPLAY.close()


# The scenarios a real terminal plays: those of the usual window size (the smallest one is resized to in a test).
PLAYED = [s for s in scenarios.SCENARIOS if scenarios.size(s) == (80, 25)]
# xterm's defaults send Alt with a key as that key's character with the eighth bit set (Alt+a is the bytes of á, and
# the game inserts á): the scenarios' Alt keys arrive as Alt only with Escape in front, xterm's metaSendsEscape.
XTERM_ALT_AS_ESCAPE = ("*metaSendsEscape: true",)


class RealTerminalTestCase(unittest.TestCase):
    TERMINAL = None
    RESOURCES = {}

    def terminal(self, width=80, height=25, **options):
        terminal = self.TERMINAL(DISPLAY, width, height, **options)
        self.addCleanup(terminal.close)
        return terminal

    def game(self, **options):
        terminal = self.terminal(**options)
        terminal.run_game()
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()), what="the first menu")
        return terminal

    def under_a_shell_command(self, command):
        """The command line ({game} the game) typed to an interactive sh with job control; gives the terminal at the
        game's first menu."""
        terminal = self.terminal()
        terminal.start("env PS1='$ ' ENV= sh -i")
        terminal.wait_for(lambda r: r.rows[0] == "$", "the shell's prompt")
        terminal.answer(command.format(game=shlex.quote(binary())))
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
        return terminal

    def assert_left_as_found(self, terminal, status):
        self.assertEqual(terminal.status(), status)
        before, after = terminal.modes()
        self.assertEqual(after, before, "stty -a after the game differs from before it")

    def test_the_scenarios(self):
        for scenario in PLAYED:
            with self.subTest(scenario["name"]):
                terminal = self.game(**self.RESOURCES)
                status = scenarios.play(terminal, scenario)
                if status is not None:
                    self.assert_left_as_found(terminal, status)

    def test_resized_while_a_line_is_typed(self):
        terminal = self.game()
        terminal.type("12")
        terminal.wait_for_screen(answered(menu(), "12"), cursor=(4, 8))
        terminal.resize(40, 10)
        terminal.wait_for(lambda r: len(r.rows) == 10, "the window at 40 by 10")
        # "12" is no choice: the menu again, on a screen of the new size, and the cave's last ten rows after it.
        terminal.press("Enter")
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()), what="the menu in the new size")
        terminal.answer("1")
        terminal.wait_for_screen(cave()[-10:], cursor=(2, 9), what="the cave in the new size")

    def test_ctrl_c_ends_the_game_by_its_signal(self):
        terminal = self.game()
        terminal.answer("1")
        terminal.type("12")
        terminal.wait_for_screen(answered(cave(), "12"), cursor=(4, len(cave()) - 1))
        terminal.press("Ctrl+c")
        self.assert_left_as_found(terminal, 128 + signal.SIGINT)
        reading = terminal.wait_for(lambda r: r.cursor is not None, "the cursor shown")
        self.assertEqual(reading.rows[:len(cave())], answered(cave(), "12"), reading.dump())

    def test_ctrl_c_ends_a_shell_command_around_the_game_by_the_signal(self):
        # The whole job gets the signal, as from the tty: sh ends by it too, before its echo.
        terminal = self.under_a_shell_command("sh -c '{game}; echo AFTER'")
        terminal.press("Ctrl+c")
        terminal.wait_for(lambda r: r.rows[8] == "?" and r.rows[9] == "$", "the shell's prompt below the menu")
        terminal.answer("echo status $?")
        reading = terminal.wait_for(lambda r: f"status {128 + signal.SIGINT}" in r.rows, "sh's status")
        self.assertNotIn("AFTER", reading.rows, reading.dump())

    def test_ctrl_z_then_fg_under_a_shell_command(self):
        terminal = self.under_a_shell_command("stty -a > before; sh -c '{game}; echo DONE'")
        terminal.type("1")
        terminal.wait_for_screen(answered(menu(), "1"), cursor=(3, 8))
        terminal.press("Ctrl+z")
        terminal.wait_for(lambda r: r.rows[r.cursor[1] if r.cursor else 0].startswith("$") and "Stopped" in
                          "".join(r.rows), "the shell's prompt after Ctrl+Z, the job Stopped")
        terminal.answer("stty -a > stopped")
        terminal.answer("fg")
        terminal.wait_for_screen(answered(menu(), "1"), cursor=(3, 8), what="the game's screen again")
        terminal.press("Backspace")
        scenarios.play(terminal, scenarios.winning(), last_screen=False)
        terminal.wait_for(lambda r: "DONE" in r.rows, "DONE after the game")
        terminal.answer("stty -a > after")
        before = wait_for_file(terminal.path("before"))
        for name in ("stopped", "after"):
            self.assertEqual(wait_for_file(terminal.path(name)), before, f"stty -a {name} differs from before the game")


class InKitty(RealTerminalTestCase):
    TERMINAL = Kitty

    def test_alt_with_keypad_digits_composes_a_character(self):
        terminal = self.game()
        # Alt with keypad 6, 5: "A" typed at the prompt.
        terminal.alt_keypad("65")
        terminal.wait_for_screen(answered(menu(), "A"), cursor=(3, 8), what="A composed")
        terminal.press("BackSpace")
        # Alt with keypad 4, 9 is "1": Enter opens the cave.
        terminal.alt_keypad("49")
        terminal.wait_for_screen(answered(menu(), "1"), cursor=(3, 8), what="1 composed")
        terminal.press("Enter")
        terminal.wait_for_screen(cave(), cursor=prompt_cursor(cave()), what="the cave")


class InXterm(RealTerminalTestCase):
    TERMINAL = Xterm
    RESOURCES = {"resources": XTERM_ALT_AS_ESCAPE}

    def test_alt_keys_with_the_default_settings(self):
        terminal = self.game()
        # Alt+a comes as the bytes of á, which the game types; Alt with keypad digits comes as the digits.
        terminal.press("Alt+a")
        terminal.wait_for_screen(answered(menu(), "á"), cursor=(3, 8), what="á typed by Alt+a")
        terminal.press("BackSpace")
        terminal.alt_keypad("65")
        terminal.wait_for_screen(answered(menu(), "65"), cursor=(4, 8), what="the digits typed by Alt with the keypad")


del RealTerminalTestCase

if __name__ == "__main__":
    unittest.main()
