"""The Windows build under wine with console input records that are not keys, and with its screen buffer resized
while it runs, both done by the console probe from outside the game: focus, menu, mouse and buffer-size records
cost nothing and lose nothing (the keys among them arrive in their order), and a buffer made narrower or wider gives
a right next screen."""

import unittest

import winrun  # puts tests/e2e on the path
from harness import poll
from screens import cave, menu, prompt_cursor

WINE = None
PROMPT_ROW = len(menu()) - 1
# Key records of the digit keys: (virtual key, scan code), the character being the digit itself.
DIGIT_SCAN = {"1": 0x02, "2": 0x03, "3": 0x04, "4": 0x05, "5": 0x06, "6": 0x07, "7": 0x08}


def digit(ch):
    """A digit key pressed and released, as the console's key records."""
    vk, scan, code = ord(ch), DIGIT_SCAN[ch], ord(ch)
    return [f"d,{vk},{scan},{code},0", f"u,{vk},{scan},{code},0"]


def setUpModule():
    global WINE
    WINE = winrun.start_wine()


def tearDownModule():
    WINE.close()


class ProbedGame(winrun.WineTestCase):
    """A game of the test, started and shown at its fresh menu."""

    def start(self):
        terminal = self.run_game()
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
        return terminal

    def buffer_rows(self, first, count):
        """Buffer rows first to first + count - 1 as text (trailing blanks cut), and the cursor (x, y, visible)."""
        rows, cursor = [], None
        for y in range(first, first + count):
            cells, cursor = WINE.row(y)
            rows.append(cells.decode("latin-1").rstrip(" "))
        return rows, cursor


class RecordsThatAreNotKeys(ProbedGame):

    def test_a_thousand_records_ahead_of_a_key_and_more_between_the_keys_after_it(self):
        self.start()
        # One write into the console's queue: 1,000 mixed records, then "1"; 300 more, then "2"; single records of
        # each kind, then "3".
        WINE.keys("mix,1000", *digit("1"), "mix,300", *digit("2"), "f,0", "m,7", "o,5,5", "b,80,25", "f,1",
                  *digit("3"))
        expected = ((b"? 123").ljust(80), (5, PROMPT_ROW, True))
        poll(lambda: WINE.row(PROMPT_ROW), lambda seen: seen == expected, "the three keys in their order")

    def test_records_alone_change_nothing_on_the_screen(self):
        terminal = self.start()
        WINE.keys("mix,2000")
        WINE.keys(*digit("4"))
        expected = ((b"? 4").ljust(80), (3, PROMPT_ROW, True))
        poll(lambda: WINE.row(PROMPT_ROW), lambda seen: seen == expected, "the key after the records")
        terminal.press("BSpace")
        expected = ((b"? ").ljust(80), (2, PROMPT_ROW, True))
        poll(lambda: WINE.row(PROMPT_ROW), lambda seen: seen == expected, "the line empty again")


class ResizedBuffer(ProbedGame):
    """The probe resizes the game's screen buffer between two screens; the next screen follows the new width."""

    def test_a_narrower_then_a_wider_buffer_gives_right_next_screens(self):
        self.start()
        # Each step: the buffer's new width, the answer typed after it, and the screen that answer shows.
        for width, answer, rows, what in ((60, "1", cave(), "the cave"), (100, "7", menu(), "the menu")):
            WINE.probe("mammoth-hunt.exe", "size", str(width), "25")
            WINE.keys(*digit(answer), "d,13,28,13,0", "u,13,28,13,0")
            poll(lambda: self.buffer_rows(0, len(rows)),
                 lambda seen: seen == ([r.rstrip(" ") for r in rows], (2, len(rows) - 1, True)),
                 f"{what} in a buffer {width} columns wide")
            self.assertEqual(len(WINE.row(0)[0]), width)


if __name__ == "__main__":
    unittest.main()
