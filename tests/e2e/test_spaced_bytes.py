"""The game behind a slow link: a relay between the test terminal and the program passes every byte the terminal
sends, keys and the answers to the program's start-up queries alike, on its own, 10 to 20 ms after the one before
(as a split ssh packet, a serial line or a busy host does). Every key arrives as that key, the start-up answer is
read whole, and nothing of any sequence's tail reaches the line."""

import os
import queue
import random
import threading
import time
import unittest

from harness import DEADLINE, POLL
from pty_terminal import DA1_ONLY, KITTY, PtyTerminal
from screens import PROMPT, answered, menu, prompt_cursor

# The relay's spacing between two bytes, in seconds.
GAP_MIN, GAP_MAX = 0.010, 0.020
# Beyond this gap within a key the program may rightly take a lone Escape for the Escape key: if the relay itself
# stalls that long (a loaded machine), the run says nothing about the program.
ESCAPE_WAIT = 0.030

HOME = b"\x1b[1~"
DELETE = b"\x1b[3~"
SHIFT_LEFT = b"\x1b[1;2D"
END = b"\x1b[F"
LIGHT_SHADE = "\u2591".encode()  # a three-byte character, byte B0 of the code page
COLOUR_ANSWER = b"\x1b]11;rgb:0000/0000/0000\x1b\\"  # what a terminal answers another program's colour query
VERSION_ANSWER = b"\x1bP>|term 1.0\x1b\\"
X10_MOUSE = b"\x1b[M !!"  # a press at 1,1 of mouse reporting that an earlier program left on


class SlowLinkTerminal(PtyTerminal):
    """The project's test terminal behind the relay. Answers go out through the relay too: the terminal is set to
    answer after a (tiny) delay, and its late answers are queued on the link, in the order they were made."""

    def __init__(self, **options):
        self.link = queue.Queue()
        self.queued = 0
        self.passed = 0
        self.widest_gap = 0.0
        self.count_lock = threading.Lock()
        self.answer_lock = threading.Lock()
        self.answers_queued = 0
        super().__init__(answer_delay=1e-6, **options)
        self.relay = threading.Thread(target=self._relay, daemon=True)
        self.relay.start()

    def _write_late(self, answer):
        # The delayed answers' timers may fire out of order: put every answer made so far on the link, in the order
        # the terminal made them.
        with self.answer_lock:
            for made in self.replies[self.answers_queued:]:
                self._queue(made)
            self.answers_queued = len(self.replies)

    def send(self, data):
        self._queue(data.encode() if isinstance(data, str) else data)

    def _queue(self, data):
        with self.count_lock:
            self.queued += len(data)
        self.link.put(data)

    def _relay(self):
        """Passes each queued piece on byte by byte, GAP_MIN to GAP_MAX apart, noting the widest gap inside one."""
        last = time.monotonic()
        while not self.closing:
            try:
                data = self.link.get(timeout=0.05)
            except queue.Empty:
                continue
            for i in range(len(data)):
                due = last + random.uniform(GAP_MIN, GAP_MAX)
                time.sleep(max(0.0, due - time.monotonic()))
                with self.lock:
                    if self.closing:
                        return
                    os.write(self.master, data[i:i + 1])
                now = time.monotonic()
                if i > 0:
                    self.widest_gap = max(self.widest_gap, now - last)
                last = now
                with self.count_lock:
                    self.passed += 1

    def wait_link_idle(self):
        """Waits until the relay has passed on every byte queued so far."""
        end = time.monotonic() + DEADLINE
        while True:
            with self.count_lock:
                if self.passed == self.queued:
                    return
            if time.monotonic() > end:
                raise AssertionError(f"the relay did not pass its bytes on; the terminal:\n{self.dump()}")
            time.sleep(POLL)


class SlowLink(unittest.TestCase):

    def start(self, answers):
        terminal = SlowLinkTerminal(answers=answers)
        self.addCleanup(terminal.close)
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()), what="the first menu")
        terminal.wait_for_keys()
        count = 2 if answers == KITTY else 1

        def answers_queued(t):
            with t.count_lock:
                return len(t.replies) == count and t.queued >= sum(len(r) for r in t.replies)
        terminal.wait_for(answers_queued, "the terminal's answers to the start-up queries, on the link")
        terminal.wait_link_idle()
        if answers == KITTY:
            terminal.wait_for(lambda t: t.screen.kitty_flags() != 0, "the keyboard flags pushed after the answer")
        time.sleep(0.1)  # for the program to show whatever it made of the answer
        return terminal

    def check_relay(self, terminal):
        """Skips when the relay itself spaced two bytes of one piece wider than a lone Escape waits."""
        if terminal.widest_gap >= ESCAPE_WAIT:
            self.skipTest(f"the relay stalled for {terminal.widest_gap * 1000:.0f} ms within a key")

    def type_and_see(self, terminal, data, line, column, what):
        terminal.send(data)
        terminal.wait_link_idle()
        terminal.wait_for_screen(answered(menu(), line), cursor=(len(PROMPT) + column, len(menu()) - 1), what=what)

    def editing_keys_arrive_whole(self, answers):
        terminal = self.start(answers)
        # The start-up answer has been read whole: nothing of it on the prompt row.
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()), what="an empty prompt after the answer")
        self.type_and_see(terminal, b"AB" + HOME + b"C", "CAB", 1, "Home, then C typed at the start")
        self.type_and_see(terminal, DELETE, "CB", 1, "Delete taking the A")
        self.type_and_see(terminal, SHIFT_LEFT + LIGHT_SHADE, "\u2591CB", 1, "Shift+Left, then the character")
        self.type_and_see(terminal, COLOUR_ANSWER + VERSION_ANSWER + X10_MOUSE + END, "\u2591CB", 3,
                          "strings and a mouse report dropped whole, then End")
        self.assertEqual(terminal.screen.violations, [], terminal.dump())
        self.check_relay(terminal)

    def test_keys_and_the_answer_arrive_whole_on_a_terminal_without_the_keyboard_protocol(self):
        self.editing_keys_arrive_whole(DA1_ONLY)

    def test_keys_and_both_answers_arrive_whole_on_a_kitty_terminal(self):
        self.editing_keys_arrive_whole(KITTY)


if __name__ == "__main__":
    unittest.main()
