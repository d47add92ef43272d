"""The game with standard input or output redirected: answers read as a stream of fields, screens written as plain
bytes, and every combination of terminal and redirection.

Exit statuses: 0 when the player declines a new game, and 0 when redirected input runs out (the program ends at the
first prompt that finds no more input, writing nothing more). A standard output that fails (a full device, a pipe
whose reader has gone) changes neither: the bytes are dropped and the game goes on to the end of its input."""

import os
import shutil
import subprocess
import tempfile
import unittest

from harness import DEADLINE, TerminalTestCase, binary, poll, read_file
from scenarios import WINNING_ANSWERS, screens_shown, typed, winning
from screens import DIGGING_STICK, HUNT_NO_SPEAR, HUNT_NOT_CLOSE, PROMPT, SPEAR, STONES, cave, menu, not_enough, stream

# The winning answers as typed into a redirected input, and the screens they answer; the play-again answer follows.
WINNING = typed(WINNING_ANSWERS).encode()
WINNING_SCREENS = screens_shown(winning())

# (what, answers, expected output)
STREAMS = [
    ("no input at all", b"", stream(menu())),
    ("one answer", b"1\n", stream(menu(), cave())),
    ("an answer without a line end", b"1", stream(menu(), cave())),
    ("a quoted answer", b'"1"\n', stream(menu(), cave())),
    ("a line holding 1 and a comma gives 1, then an empty field", b"1,\n", stream(menu(), cave(), cave())),
    ("two fields on one line", b"1,2\n3\n", stream(menu(), cave(), cave(10, [DIGGING_STICK]),
                                                   cave(7, [DIGGING_STICK, STONES]))),
    ("a choice between 6.5 and 7 shows the cave again", b"1\n6.7\n7\n", stream(menu(), cave(), cave(), menu())),
    ("byte 26 ends the input", b"1\n\x1a7\n", stream(menu(), cave())),
    ("a field is cut after 4096 bytes and the next field follows", b"x" * 4096 + b"1\n",
     stream(menu(), menu(), cave())),
    ("a field ends at a zero byte", b"1\x00abc\n", stream(menu(), cave())),
    ("a pause takes one field", b"1\n1\n1\n1\n1\nx,y\n7\n",
     stream(menu(), cave(12), cave(8, [SPEAR]), cave(4, [SPEAR]), not_enough(0, [SPEAR], ""),
            cave(0, [SPEAR]), cave(0, [SPEAR]), menu([SPEAR]))),
    ("two hunts with nothing bought", b"2\n\n2\n", stream(menu(), HUNT_NOT_CLOSE, menu(), HUNT_NO_SPEAR)),
    ("a whole game, declined", WINNING + b"n\n1\n", stream(*WINNING_SCREENS)),
    ("a whole game, played again", WINNING + b"y\n1\n", stream(*WINNING_SCREENS, menu(), cave(12))),
]


def run(answers, stdin=None, stdout=subprocess.PIPE):
    """Runs the program on the answers with the given standard input and output; gives (status, output, errors)."""
    process = subprocess.Popen([binary()], stdin=stdin if stdin is not None else subprocess.PIPE,
                               stdout=stdout, stderr=subprocess.PIPE)
    out, err = process.communicate(None if stdin is not None else answers, timeout=DEADLINE)
    return process.returncode, out, err


class Streams(unittest.TestCase):

    def test_answer_streams_give_exactly_the_screens_as_bytes(self):
        for what, answers, expected in STREAMS:
            with self.subTest(what):
                status, out, err = run(answers)
                self.assertEqual(out, expected)
                self.assertEqual(status, 0)
                self.assertEqual(err, b"", "the program writes no diagnostics")

    def test_carriage_return_line_feed_reads_as_line_feed(self):
        for what, answers, expected in STREAMS:
            with self.subTest(what):
                self.assertEqual(run(answers.replace(b"\n", b"\r\n"))[:2], (0, expected))

    def test_input_from_a_file_reads_as_from_a_pipe(self):
        directory = tempfile.mkdtemp(prefix="mh-e2e-")
        self.addCleanup(shutil.rmtree, directory, True)
        path = os.path.join(directory, "answers.txt")
        answers = WINNING + b"y\n1\n"
        with open(path, "wb") as f:
            f.write(answers)
        with open(path, "rb") as f:
            self.assertEqual(run(None, stdin=f)[:2], (0, stream(*WINNING_SCREENS, menu(), cave(12))))

    def test_a_full_output_device_neither_hangs_nor_changes_the_status(self):
        with open("/dev/full", "wb") as full:
            status, _, err = run(WINNING + b"n\n", stdout=full)
        self.assertEqual((status, err), (0, b""))

    def test_output_to_a_pipe_that_closes_early_neither_hangs_nor_changes_the_status(self):
        # Thousands of menus, far more than the reader takes before it goes away.
        process = subprocess.Popen([binary()], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(process.kill)
        with process.stdin, process.stdout, process.stderr:
            process.stdin.write(b"9\n" * 20000)
            process.stdin.close()
            self.assertEqual(process.stdout.read(100), stream(menu(), menu())[:100])
            process.stdout.close()
            process.wait(timeout=DEADLINE)
            self.assertEqual(process.returncode, 0)
            self.assertEqual(process.stderr.read(), b"")


class BesideATerminal:
    """One standard stream redirected, the other the terminal; the Windows tests play the same sessions under wine.
    A test class with TerminalTestCase gives INTERRUPTED, the shell's status for a program ended by Ctrl+C."""

    INTERRUPTED = None

    def test_input_from_a_file_draws_the_screens_on_the_terminal_without_prompts(self):
        terminal, run_ = self.run_in_shell(stdin_bytes=b"1\n")
        self.assertEqual(run_.status(), 0)
        before, after = run_.modes()
        self.assertEqual(after, before)
        # The cave as the terminal shows it, without its prompt: the input ended there.
        terminal.wait_for_screen(cave()[:-1], cursor=(0, len(cave()) - 1))

    def test_output_to_a_file_gets_the_screens_and_prompts_while_keys_come_from_the_terminal(self):
        terminal, run_ = self.run_in_shell(stdout="out.txt")

        def output():
            return read_file(terminal.path("out.txt"), "rb")

        poll(output, lambda out: out == stream(menu()) + PROMPT.encode(), "the menu and its prompt in the file")
        terminal.answer("9")
        # Whether the typed line is echoed into the file is the program's choice; both forms are whole screens.
        forms = [stream(menu()) + b"? " + echo + b"\r\n" + stream(menu()) + PROMPT.encode() for echo in (b"9", b"")]
        poll(output, lambda out: out in forms, "the menu drawn again in the file")
        terminal.press("C-c")
        self.assertEqual(run_.status(), self.INTERRUPTED)
        self.assertIn(output(), forms, "nothing is added to the file when the program is interrupted")
        before, after = run_.modes()
        self.assertEqual(after, before)
        state = terminal.state()
        self.assertEqual(state.rows, [""] * terminal.height, "nothing is written to the terminal\n" + state.dump())


class RedirectedBesideATerminal(BesideATerminal, TerminalTestCase):
    INTERRUPTED = 128 + 2  # SIGINT


if __name__ == "__main__":
    unittest.main()
