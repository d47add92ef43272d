"""The list of sequences the terminal layer sends (tests/terminal_sequences.def) against the functions declared in
platform/terminal/terminal_sequences.h and against the Python test emulator: a sequence added to the header without a
row, or a row without an effect in the emulator, fails here with its name. (The C++ emulator and the example bytes are
checked by terminal_tests, SequenceList.)"""

import os
import re
import unittest

import vt_screen
from vt_screen import SEQUENCES, Screen

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir)
HEADER = os.path.join(ROOT, "platform", "terminal", "terminal_sequences.h")


def declared_emit_functions(path=HEADER):
    """The names of the emit_ functions the header declares, without the prefix."""
    with open(path, encoding="utf-8") as header:
        return re.findall(r"^\s*void\s+emit_(\w+)\s*\(", header.read(), re.MULTILINE)


class SequenceListTest(unittest.TestCase):

    def test_every_function_of_the_header_has_a_row_and_every_row_a_function(self):
        declared = declared_emit_functions()
        listed = [form.name for form in SEQUENCES]
        self.assertGreater(len(declared), 10, "the header's emit_ functions were not found")
        unlisted = [f"emit_{name}" for name in declared if name not in listed]
        self.assertEqual(unlisted, [], "platform/terminal/terminal_sequences.h declares these, but "
                         "tests/terminal_sequences.def has no row for them: add one each, and its effect to "
                         "tests/e2e/vt_screen.py and tests/terminal/screen_emulator.h")
        undeclared = [name for name in listed if name not in declared]
        self.assertEqual(undeclared, [], "tests/terminal_sequences.def lists these, but "
                         "platform/terminal/terminal_sequences.h declares no emit_ function for them")
        self.assertEqual(len(listed), len(set(listed)), "a function has two rows")

    def test_the_emulator_has_an_effect_for_every_row_and_none_besides(self):
        self.assertEqual(vt_screen.rows_without_effect(), [],
                         "tests/e2e/vt_screen.py has no effect for these rows of tests/terminal_sequences.def")
        self.assertEqual(vt_screen.effects_without_row(), [],
                         "tests/e2e/vt_screen.py still acts on what the layer no longer sends")

    def test_the_emulator_takes_every_example_without_a_violation(self):
        for form in SEQUENCES:
            with self.subTest(form.name):
                screen = Screen(20, 5)
                screen.feed(form.example)
                self.assertEqual(screen.violations, [], f"{form.name} ({form.form})")

    def test_queries_are_passed_on_for_an_answer_and_nothing_else_is(self):
        asked = []
        screen = Screen(20, 5)
        for form in SEQUENCES:
            screen.feed(form.example, lambda kind, sequence: asked.append((kind, sequence)))
        self.assertEqual(asked, [("flags", b"\x1b[?u"), ("attributes", b"\x1b[c"), ("push-pop", b"\x1b[>27u"),
                                 ("push-pop", b"\x1b[<u")])

    def test_sequences_outside_the_list_are_violations(self):
        outside = [b"\x1b[6n", b"\x1b[0K", b"\x1b[1K", b"\x1b[2J", b"\x1b[0J", b"\x1b[?25;1l", b"\x1b[>1u",
                   b"\x1b[<2u", b"\x1b[?1u", b"\x1b[0c", b"\x1b[1;2;3H", b"\x1b[0m", b"\x1b[=1u", b"\x1b[2 q",
                   b"\x1b]0;t\x07", b"\t", b"\x0e", b"\x7f", b"\x1b[31m", b"\x1b[5;10r", b"\x1b[?6h", b"\x1b[4h",
                   b"\x1b[?7l", b"\x1b[?6;7l", b"\x1b(0", b"\x1b)B"]
        for data in outside:
            with self.subTest(data):
                screen = Screen(20, 5)
                screen.feed(data)
                self.assertNotEqual(screen.violations, [])

    def test_effects_on_a_small_screen(self):
        # (bytes, the rows afterwards, the cursor afterwards); the screen starts as three rows of "abcdef" with the
        # cursor on the "d" of the middle row.
        cases = [
            (b"\x1b[H", ["abcdef", "abcdef", "abcdef"], (0, 0)),
            (b"\x1b[3H", ["abcdef", "abcdef", "abcdef"], (0, 2)),
            (b"\x1b[2;5H", ["abcdef", "abcdef", "abcdef"], (4, 1)),
            (b"\x1b[C\x1b[9C", ["abcdef", "abcdef", "abcdef"], (5, 1)),
            (b"\x1b[2D", ["abcdef", "abcdef", "abcdef"], (1, 1)),
            (b"\r\b", ["abcdef", "abcdef", "abcdef"], (0, 1)),
            (b"\x1b[K", ["abcdef", "abc", "abcdef"], (3, 1)),
            (b"\x1b[2K", ["abcdef", "", "abcdef"], (3, 1)),
            (b"\x1b[J", ["abcdef", "abc", ""], (3, 1)),
            (b"\r\nX\n", ["abcdef", "Xbcdef", ""], (1, 2)),
            (b"\x1b[r", ["abcdef", "abcdef", "abcdef"], (0, 0)),
            (b"\x1b[?6l", ["abcdef", "abcdef", "abcdef"], (0, 0)),
            (b"\x0f\x1b(B\x1b[m\x1b[4l\x1b[?7hq", ["abcdef", "abcqef", "abcdef"], (4, 1)),
        ]
        for data, rows, cursor in cases:
            with self.subTest(data):
                screen = Screen(6, 3)
                screen.feed(b"abcdef" * 3 + b"\x1b[2;4H")
                screen.feed(data)
                self.assertEqual((screen.rows(), screen.cursor(), screen.violations), (rows, cursor, []))


    def test_what_another_program_leaves_and_what_puts_it_back(self):
        # Another program's bytes, then a "q" at row 2, column 4 and a line feed on the bottom row: the rows, and
        # whether any cell shows an attribute. With the layer's reset sent first, every case gives the usual result.
        reset = b"\x0f\x1b(B\x1b[m\x1b[4l\x1b[?7h\x1b[?6l\x1b[r"
        usual = ["abcqef", "abcdef", ""]
        cases = [
            (b"\x1b[31m", usual, True),
            (b"\x1b[4h", ["abcqde", "abcdef", ""], False),
            (b"\x1b(0", ["abc\u2500ef", "abcdef", ""], False),
            (b"\x0e", ["abc\u2500ef", "abcdef", ""], False),
            (b"\x1b[1;2r", ["abcdef", "abcqef", "abcdef"], False),
            (b"\x1b[2;3r\x1b[?6h", ["abcdef", "abcqef", ""], False),
        ]
        for foreign, rows, attributes in cases:
            for layer_reset, expected in ((b"", (rows, attributes, True)), (reset, (usual, False, False))):
                with self.subTest(foreign=foreign, reset=bool(layer_reset)):
                    screen = Screen(6, 3)
                    screen.feed(b"abcdef" * 3)
                    screen.feed_foreign(foreign)
                    screen.feed(layer_reset + b"\x1b[2;4Hq\x1b[3H\n")
                    self.assertEqual((screen.rows(), screen.cells_with_attributes() > 0,
                                      not screen.in_writers_state()), expected)
                    self.assertEqual(screen.violations, [])

if __name__ == "__main__":
    unittest.main()
