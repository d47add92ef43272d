"""The program on a slow link, on a test terminal of our own: answers to its queries that come long after they were
asked never reach the shell that reads the terminal afterwards, however the program ends."""

import os
import shlex
import signal
import time
import unittest

from harness import binary
from pty_terminal import DA1_ONLY, KITTY, PtyTerminal

DA1_QUERY = b"\x1b[c"
# What the shell after the program prints: what it read from the terminal in a second, as characters. (Its trap keeps
# the shell itself alive through the Ctrl+C that ends the program.)
SHELL_READS = ("stty -icanon -echo min 0 time 10; line=$(head -c 64 | od -An -c | tr -s ' '); stty icanon echo; "
               "printf 'shell read [%s]' \"$line\"")


def interrupt_key(terminal):
    terminal.send("\x03")


def terminate(terminal):
    os.kill(program_pid(terminal), signal.SIGTERM)


def program_pid(terminal):
    """The game's process: the only child of the shell the terminal runs."""
    with open(f"/proc/{terminal.process.pid}/task/{terminal.process.pid}/children") as listing:
        return int(listing.read().split()[0])


class LateAnswers(unittest.TestCase):
    """A terminal whose answers come 600 ms after each query; the program is ended 100 ms after it asked."""

    DELAY_S = 0.6

    def test_a_late_answer_never_reaches_the_shell_after_ctrl_c_or_sigterm(self):
        for answers in (DA1_ONLY, KITTY):
            for how, end in (("Ctrl+C", interrupt_key), ("SIGTERM", terminate)):
                with self.subTest(answers=answers, how=how):
                    command = ["bash", "--norc", "--noprofile", "-c", f"trap : INT; {shlex.quote(binary())}; {SHELL_READS}"]
                    terminal = PtyTerminal(answers=answers, answer_delay=self.DELAY_S, command=command)
                    self.addCleanup(terminal.close)
                    terminal.wait_for(lambda t: DA1_QUERY in t.output, "the program's queries")
                    terminal.wait_for_keys()
                    time.sleep(0.1)
                    end(terminal)
                    terminal.wait_for(lambda t: "shell read [" in "\n".join(t.screen.rows()), "the shell's line")
                    self.assertEqual(terminal.wait_exit(), 0, terminal.dump())
                    self.assertIn("shell read []", "\n".join(terminal.screen.rows()), terminal.dump())
                    self.assertEqual(terminal.late_answers_sent, len(terminal.replies), terminal.dump())
                    self.assertEqual(terminal.unread_input(), 0, "bytes left in the input for the shell")
                    self.assertEqual(terminal.screen.kitty_stack, [], terminal.dump())


if __name__ == "__main__":
    unittest.main()
