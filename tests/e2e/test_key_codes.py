"""The key-code tool, mammoth-hunt-keys, in a real terminal (tmux): for each read it shows the bytes, the key records
and the key codes, ends at q typed twice, and leaves the terminal as found however it ends."""

import os
import shlex
import signal
import subprocess
import unittest

from harness import DEADLINE, TerminalTestCase, keys_tool, wait_for_file


class KeyCodesTool(TerminalTestCase):

    # (tmux key, the row of bytes, the record rows, the key code rows)
    KEYS = [
        ("a", "read 1 bytes: 61", ["  record  down vk 41 scan 1E char 61 state 0000"], ["  key code 61 'a'"]),
        ("Up", "read 3 bytes: 1B 5B 41", ["  record  down vk 26 scan 48 char 00 state 0100 Enhanced"],
         ["  key code 48FF"]),
        ("M-x", "read 2 bytes: 1B 78", ["  record  down vk 58 scan 2D char 78 state 0002 LeftAlt"],
         ["  key code 2DFF"]),
        ("q", "read 1 bytes: 71", ["  record  down vk 51 scan 10 char 71 state 0000"], ["  key code 71 'q'"]),
    ]

    def start(self):
        terminal = self.terminal(100, 40)
        q = shlex.quote
        # The shell outlives a Ctrl+C (a trap, not an ignore: the tool gets the default action) to note the end.
        terminal.start(f"trap : INT; stty -g > {q(terminal.path('before'))}; {q(keys_tool())}; "
                       f"echo $? > {q(terminal.path('status'))}; stty -g > {q(terminal.path('after'))}; exec sleep 3600")
        terminal.tmux("set-option", "-s", "escape-time", "0")
        terminal.wait_for(lambda s: s.rows[0].startswith("mammoth-hunt-keys:"), "the tool's first line")
        return terminal

    def assert_ended(self, terminal, status):
        self.assertEqual(int(wait_for_file(terminal.path("status"))), status)
        self.assertEqual(wait_for_file(terminal.path("after")), wait_for_file(terminal.path("before")),
                         "the terminal's modes after the tool differ from those before it")
        terminal.wait_for(lambda s: s.cursor_visible, "the cursor shown")

    def rows_of(self, key):
        """The rows the tool shows for one key of KEYS."""
        _, bytes_row, records, codes = next(row for row in self.KEYS if row[0] == key)
        return [bytes_row, *records, *codes]

    @staticmethod
    def wait_for_rows(terminal, wanted, what):
        """Waits until the screen shows the rows one below the other."""
        def shown(state):
            rows = state.rows
            return any(rows[i:i + len(wanted)] == wanted for i in range(len(rows)))
        terminal.wait_for(shown, f"{what}: {wanted}")

    def test_each_key_shows_its_bytes_records_and_codes_until_q_twice(self):
        terminal = self.start()
        for key, *_ in self.KEYS:
            terminal.press(key)
            self.wait_for_rows(terminal, self.rows_of(key), f"the rows of {key}")
        # The last key was one q: the tool goes on, and shows the next key below it; only a second q in a row ends it.
        terminal.press("a")
        self.wait_for_rows(terminal, [*self.rows_of("q"), *self.rows_of("a")], "the rows of a below those of q")
        self.assertFalse(os.path.exists(terminal.path("status")))
        terminal.press("q")
        terminal.press("q")
        self.assert_ended(terminal, 0)

    def test_ctrl_c_ends_it_as_it_ends_the_game(self):
        terminal = self.start()
        terminal.press("C-c")
        self.assert_ended(terminal, 128 + signal.SIGINT)

    def test_an_argument_is_refused(self):
        done = subprocess.run([keys_tool(), "--help"], capture_output=True, text=True, timeout=DEADLINE,
                              stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 2)
        self.assertIn("usage: mammoth-hunt-keys", done.stderr)


if __name__ == "__main__":
    unittest.main()
