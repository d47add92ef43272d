"""The game on terminals with and without the kitty keyboard protocol: how the program asks, turns the protocol on
and off again, and reads the protocol's key events (text, editing keys, Alt with keypad digits, Ctrl keys that stand
for signals), on a test terminal of our own."""

import signal
import unittest

from harness import binary
from pty_terminal import DA1_ONLY, KITTY, SILENT, PtyTerminal, kitty_key, kitty_text
from scenarios import WHOLE_GAME, typed
from screens import HUNT_WON, PROMPT, answered, cave, menu, prompt_cursor

PUSH_PREFIX = b"\x1b[>"
POP = b"\x1b[<u"
FLAGS_QUERY = b"\x1b[?u"
DA1_QUERY = b"\x1b[c"

ENTER = kitty_key(13)
ESCAPE = kitty_key(27)
LEFT_ALT, RIGHT_ALT = 57443, 57449
KP_0 = 57399
# Alt held (bit 2), with and without Num Lock (bit 128), as the modifier field of a key event.
ALT, ALT_NUM_LOCK = 3, 3 + 128
NONE, NUM_LOCK = 1, 1 + 128



def alt_keypad(digits, mods=ALT, released=NONE, text=False, alt_key=LEFT_ALT, before_release=b""):
    """Alt pressed, keypad digits pressed and released with Alt held (the presses with their text if asked), then
    before_release, then Alt released."""
    out = kitty_key(alt_key, mods)
    for d in digits:
        key = KP_0 + int(d)
        out += kitty_key(key, mods, text=ord(d) if text else None) + kitty_key(key, mods, event=3)
    return out + before_release + kitty_key(alt_key, released, event=3)


class KittyTestCase(unittest.TestCase):

    def start(self, answers=KITTY, **options):
        terminal = PtyTerminal(answers=answers, **options)
        self.addCleanup(terminal.close)
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()), what="the first menu")
        terminal.wait_for_keys()
        return terminal

    def start_kitty(self):
        terminal = self.start()
        terminal.wait_for(lambda t: t.screen.kitty_flags() != 0, "the keyboard flags pushed")
        return terminal

    def assert_left_as_found(self, terminal):
        """No keyboard flags left on the terminal's stack, the cursor shown, the modes as before the program."""
        screen = terminal.screen
        self.assertEqual(screen.kitty_stack, [], terminal.dump())
        self.assertTrue(screen.cursor_visible, terminal.dump())
        self.assertEqual(terminal.modes(), terminal.initial_modes, "terminal modes differ from those found")
        self.assertEqual(screen.violations, [], terminal.dump())


class Negotiation(KittyTestCase):

    def test_a_kitty_terminal_gets_the_flags_pushed_and_popped_at_the_end_of_a_game(self):
        terminal = self.start_kitty()
        output, _, _ = terminal.snapshot()
        # Asked once, the flags query before the device attributes, and pushed after the answer came.
        self.assertEqual(output.count(FLAGS_QUERY), 1)
        self.assertLess(output.index(FLAGS_QUERY), output.index(DA1_QUERY))
        flags = terminal.screen.kitty_flags()
        # All keys as escape codes (8), with releases (2): needed for Alt with keypad digits.
        self.assertEqual(flags & (2 | 8), 2 | 8, f"flags pushed: {flags}")

        for answer in WHOLE_GAME:
            terminal.send(kitty_text(answer) + ENTER + kitty_key(13, event=3))
        self.assertEqual(terminal.wait_exit(), 0, terminal.dump())
        terminal.wait_for_screen(answered(HUNT_WON, "n"), cursor=(0, len(HUNT_WON)), what="the last screen")
        output, _, _ = terminal.snapshot()
        self.assertEqual(output.count(PUSH_PREFIX), 1)
        self.assertGreater(output.rindex(POP), output.index(PUSH_PREFIX))
        self.assert_left_as_found(terminal)

    def test_a_late_answer_to_the_first_query_does_not_reach_the_shell(self):
        # The whole game typed ahead ends the program before the terminal's answers come (after 50 ms): the
        # program has to take them off the input before it leaves, or the shell reads them as typed text.
        for answers in (KITTY, DA1_ONLY):
            with self.subTest(answers=answers):
                terminal = PtyTerminal(answers=answers, answer_delay=0.05)
                self.addCleanup(terminal.close)
                terminal.wait_for_keys()
                terminal.wait_for(lambda t: DA1_QUERY in t.output, "the program's query")
                terminal.send(typed(WHOLE_GAME, "\r"))
                self.assertEqual(terminal.wait_exit(), 0, terminal.dump())
                terminal.wait_for(lambda t: t.late_answers_sent == len(t.replies), "the terminal's answers")
                terminal.wait_for_screen(answered(HUNT_WON, "n"), cursor=(0, len(HUNT_WON)),
                                         what="the last screen, with no answer echoed on it")
                self.assertEqual(terminal.unread_input(), 0, "bytes left in the input for the shell")
                self.assert_left_as_found(terminal)

    def test_terminals_without_the_protocol_get_no_push_and_type_as_usual(self):
        for answers in (DA1_ONLY, SILENT):
            with self.subTest(answers=answers):
                # A terminal that never answers must not hold up the first screen or the keys.
                terminal = self.start(answers=answers)
                terminal.send("1\r")
                terminal.wait_for_screen(cave(), cursor=prompt_cursor(cave()))
                terminal.send("7\r")
                terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
                terminal.send("\x03")
                self.assertEqual(terminal.wait_exit(), -signal.SIGINT, terminal.dump())
                output, _, _ = terminal.snapshot()
                self.assertNotIn(PUSH_PREFIX, output)
                self.assertNotIn(POP, output)
                self.assert_left_as_found(terminal)


class KeyEvents(KittyTestCase):

    # (what, events sent at an empty menu prompt, the line afterwards; the cursor stands at its end unless a case
    # ends with "@n": then on byte n)
    CASES = [
        ("text with releases", kitty_text("ab1"), "ab1"),
        ("shifted letter", kitty_key(97, 2, text=65), "A"),
        ("beyond ASCII", kitty_key(233, text=233) + kitty_key(9617, text=9617), "é░"),
        ("a repeat types again", kitty_key(97, text=97) + kitty_key(97, 1, 2, text=97), "aa"),
        ("Alt 6 5", alt_keypad("65"), "A"),
        ("Alt 6 5 with Num Lock", alt_keypad("65", ALT_NUM_LOCK, NUM_LOCK), "A"),
        ("Alt 6 5, presses with their text", alt_keypad("65", text=True), "A"),
        ("Alt 6 5 with the right Alt", alt_keypad("65", alt_key=RIGHT_ALT), "A"),
        ("Alt 3 2 1 wraps at 256", alt_keypad("321"), "A"),
        # A key with a character, typed while Alt is still held, drops the digits composed so far.
        ("Alt 6 5 cut short by a letter", alt_keypad("65", before_release=kitty_text("b")), "b"),
        ("Alt 2 5 5 is byte 255", kitty_text("x") + alt_keypad("255") + kitty_text("y"), "x\u00a0y"),
        ("Alt 8 is Backspace", kitty_text("ab") + alt_keypad("8"), "a"),
        ("Alt 0 gives nothing", kitty_text("a") + alt_keypad("0") + kitty_text("b"), "ab"),
        ("keypad digit without Alt", kitty_key(KP_0 + 6, NUM_LOCK, text=54) + kitty_key(KP_0 + 6, NUM_LOCK, 3), "6"),
        ("Backspace", kitty_text("abc") + kitty_key(127), "ab"),
        ("Tab", kitty_text("ab") + kitty_key(9) + kitty_text("c"), "ab      c"),
        ("Left, Home and End", kitty_text("ac") + b"\x1b[D" + kitty_text("b") + b"\x1b[H" + kitty_text("<")
         + b"\x1b[F" + kitty_text(">"), "<abc>"),
        ("releases of editing keys do nothing", kitty_text("ab") + b"\x1b[D\x1b[1;1:3D" + kitty_key(127)
         + kitty_key(127, 1, 3), "b@0"),
        ("Delete", kitty_text("abc") + b"\x1b[H\x1b[3~", "bc@0"),
        ("keys without an action", kitty_text("a") + b"\x1b[P\x1b[2~\x1b[5~\x1b[15~" + kitty_key(97, 3)
         + kitty_key(97, 5) + kitty_key(57441, 2) + kitty_key(57441, 1, 3) + kitty_text("b"), "ab"),
    ]

    def test_key_events_at_the_prompt(self):
        terminal = self.start_kitty()
        for what, events, expected in self.CASES:
            with self.subTest(what):
                line, _, pos = expected.partition("@")
                terminal.send(events)
                column = len(PROMPT) + (int(pos) if pos else len(line))
                terminal.wait_for_screen(answered(menu(), line), cursor=(column, len(menu()) - 1), what=what)
                # Escape clears the line for the next case.
                terminal.send(ESCAPE + kitty_key(27, event=3))
                terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()), what="the line cleared by Escape")
        self.assertEqual(terminal.screen.violations, [], terminal.dump())

    def test_a_composed_digit_answers_the_menu(self):
        terminal = self.start_kitty()
        # "1" composed with Alt and keypad 4 9, then Enter: the supply cave.
        terminal.send(alt_keypad("49") + ENTER)
        terminal.wait_for_screen(cave(), cursor=prompt_cursor(cave()))


class CtrlKeysAsSignals(KittyTestCase):
    """Under the protocol the tty sees no ^C or ^\\: the program itself ends by the signal such a key stands for,
    after taking the protocol off again. The line typed so far stays on the screen, no line end follows it."""

    CASES = [
        ("Ctrl+C", kitty_key(99, 5), signal.SIGINT),
        ("Ctrl+C with Num Lock", kitty_key(99, 5 + 128), signal.SIGINT),
        ("Ctrl+\\", kitty_key(92, 5), signal.SIGQUIT),
    ]

    def test_the_program_ends_by_the_signal_with_the_terminal_as_found(self):
        for what, key, number in self.CASES:
            with self.subTest(what):
                terminal = self.start_kitty()
                terminal.send(kitty_text("12"))
                typed = answered(menu(), "12")
                terminal.wait_for_screen(typed, cursor=(4, 8))
                terminal.send(key)
                self.assertEqual(terminal.wait_exit(), -number, terminal.dump())
                terminal.wait_for_screen(typed, cursor=(4, 8), what="the screen as the program left it")
                self.assert_left_as_found(terminal)


class Suspending(KittyTestCase):

    def test_ctrl_z_takes_the_protocol_off_while_stopped_and_fg_puts_it_back(self):
        # A shell with job control around the program: it runs it as a foreground job, reads a line when the job
        # stops (showing what the terminal gave it), continues the job with fg and then reports its status.
        script = ('set -m; trap : INT; "$0"; read line; echo "shell read [$line]"; fg >/dev/null; '
                  'echo "status $?"; exec sleep 3600')
        terminal = PtyTerminal(answers=KITTY, command=["sh", "-c", script, binary()])
        self.addCleanup(terminal.close)
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
        terminal.wait_for(lambda t: t.screen.kitty_flags() != 0, "the keyboard flags pushed")
        terminal.send(kitty_text("1"))
        typed = answered(menu(), "1")
        terminal.wait_for_screen(typed, cursor=(3, 8))

        terminal.send(kitty_key(122, 5))  # Ctrl+Z
        terminal.wait_for(lambda t: t.screen.kitty_stack == [] and not t.reading_keys(),
                          "the flags popped and the modes given back while stopped")
        self.assertEqual(terminal.modes(), terminal.initial_modes)
        # The shell reads a plain line: the program's query answer did not stay behind in the input.
        terminal.send("hello\n")
        terminal.wait_for(lambda t: b"shell read [hello]" in t.output, "the shell to read its line")

        # fg: the flags again, the screen drawn again as it was, the line where it was.
        terminal.wait_for(lambda t: t.screen.kitty_flags() != 0 and t.reading_keys(), "the flags pushed again")
        terminal.wait_for_screen(typed, cursor=(3, 8), what="the screen repainted after fg")
        terminal.send(kitty_text(" ") + ENTER)
        terminal.wait_for_screen(cave(), cursor=prompt_cursor(cave()))
        terminal.send(kitty_key(99, 5))
        terminal.wait_for(lambda t: b"status 130" in t.output, "the shell to report the program's end")
        self.assert_left_as_found(terminal)


if __name__ == "__main__":
    unittest.main()
