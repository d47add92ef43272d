"""The command line: --help and --version answer on standard output and end with status 0 without touching the
terminal; an unknown option or an unexpected argument gets one line on standard error and status 2."""

import os
import re
import subprocess
import unittest

from harness import DEADLINE, binary

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def project_version():
    """The version the build gives the project, read from the top-level CMakeLists.txt."""
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        match = re.search(r"project\(mammoth_hunt VERSION (\S+)", f.read())
    return match.group(1)


def run(*arguments, stdout=subprocess.PIPE):
    """Runs the program with the arguments and an input that would answer a menu; gives (status, output, errors)."""
    process = subprocess.run([binary(), *arguments], input=b"3\n", stdout=stdout, stderr=subprocess.PIPE,
                             timeout=DEADLINE)
    return process.returncode, process.stdout, process.stderr


class CommandLine(unittest.TestCase):

    def test_help_shows_the_usage_on_standard_output_and_ends(self):
        for option in ("--help", "-h"):
            with self.subTest(option):
                status, out, err = run(option)
                self.assertEqual((status, err), (0, b""))
                text = out.decode("ascii")
                self.assertTrue(text.startswith("Usage: mammoth-hunt [--help | --version]\n"), text)
                self.assertIn("man 6 mammoth-hunt", text)
                self.assertIn("Backspace", text)
                self.assertNotIn("PICK ONE", text, "the game does not start")

    def test_version_shows_the_projects_version(self):
        self.assertEqual(run("--version"), (0, f"mammoth-hunt {project_version()}\n".encode(), b""))

    def test_an_unknown_option_or_argument_gets_one_line_on_standard_error_and_status_2(self):
        rows = [
            (("--frobnicate",), b"mammoth-hunt: unknown option '--frobnicate' (try 'mammoth-hunt --help')\n"),
            (("-x", "--help"), b"mammoth-hunt: unknown option '-x' (try 'mammoth-hunt --help')\n"),
            (("cave",), b"mammoth-hunt: unexpected argument 'cave' (try 'mammoth-hunt --help')\n"),
        ]
        for arguments, message in rows:
            with self.subTest(arguments):
                self.assertEqual(run(*arguments), (2, b"", message))

    def test_no_arguments_still_start_the_game(self):
        status, out, err = run()
        self.assertEqual((status, err), (0, b""))
        self.assertEqual(out.count(b"PICK ONE:"), 2)

    def test_help_that_cannot_be_written_ends_with_status_1(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full on this system")
        with open("/dev/full", "wb") as full:
            status, _, _ = run("--help", stdout=full)
        self.assertEqual(status, 1)


if __name__ == "__main__":
    unittest.main()
