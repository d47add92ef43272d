"""The command line is accepted and ignored: with any arguments the program plays exactly as it does with none."""

import subprocess
import unittest

from harness import DEADLINE, binary
from scenarios import WHOLE_GAME, typed


def run(arguments):
    """Runs the program with the arguments and a whole game as redirected input (the winning answers, then no new
    game); gives (status, output, errors)."""
    process = subprocess.run([binary(), *arguments], input=typed(WHOLE_GAME).encode(),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=DEADLINE)
    return process.returncode, process.stdout, process.stderr


class Arguments(unittest.TestCase):

    def test_options_words_and_numbers_change_nothing(self):
        plain = run([])
        self.assertEqual(plain[0], 0)
        self.assertIn(b"YOU ARE A MASTER HUNTER!!", plain[1])
        self.assertEqual(run(["--help", "x", "--", "-1"]), plain)


if __name__ == "__main__":
    unittest.main()
