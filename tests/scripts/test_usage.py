"""Every script of scripts/ and bench/run-all rejects an argument it does not know: its usage on standard error,
status 2, and nothing else done. Each runs from a copy of the scripts, with every tool that builds, installs or
clones replaced by one that only notes its call, so that anything a script went on to do shows: a noted call, or a
file in the copy or in the scratch folder."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# Sourced by the others, not run.
LIBRARIES = {"scripts/packages.sh"}
SCRIPTS = sorted({f"scripts/{name}" for name in os.listdir(os.path.join(ROOT, "scripts"))} - LIBRARIES
                 | {"bench/run-all"})
# What a script uses to build, install, fetch or clone: each is replaced by a stand-in that notes its call.
TOOLS = ("apt", "apt-get", "apt-mark", "sudo", "dpkg", "dpkg-query", "cmake", "ctest", "cpack", "make", "git", "npm",
         "npx", "node", "emcmake", "emcc", "clang", "clang++", "g++", "c++", "clang-format", "clang-tidy", "lintian",
         "wine", "tmux")
UNKNOWN = "--no-such-option"

# Wrong calls beyond an unknown option: words that are no mode, numbers and paths that do not hold, arguments too
# many or too few.
WRONG_CALLS = [
    ("scripts/web-check", ["no-such-mode"]),
    ("scripts/web-check", ["build", "deps"]),
    ("scripts/web-check", [""]),
    ("scripts/windows-check", ["--deps-only"]),
    ("scripts/windows-check", ["no-such-mode"]),
    ("scripts/install-deps", ["extra"]),
    ("scripts/install-deps", ["--packages", "extra"]),
    ("scripts/strict-posix-check", ["extra"]),
    ("scripts/ci-fresh", ["extra"]),
    ("scripts/ci-fresh", ["--yes", "--dry-run"]),
    ("scripts/reproducible-check", ["deb", "no-such-kind"]),
    ("scripts/package-check", []),
    ("scripts/package-check", ["build-a", "build-b"]),
    ("scripts/run-fuzzers", []),
    ("scripts/run-fuzzers", ["build-fuzz", "sixty"]),
    ("scripts/run-fuzzers", ["build-fuzz", "0"]),
    ("scripts/run-fuzzers", ["build-fuzz", "-5"]),
    ("scripts/run-fuzzers", ["build-fuzz", "60", "extra"]),
    ("scripts/check-format", ["no/such/path"]),
    ("scripts/check-format", ["--fix", "--all"]),
    ("scripts/check-tidy", ["no/such/path"]),
    ("scripts/make-icons", []),
    ("scripts/make-icons", ["gif", "out.gif"]),
    ("scripts/make-icons", ["svg"]),
    ("scripts/make-icons", ["png", "15", "out.png"]),
    ("scripts/make-icons", ["maskable", "0", "out.png"]),
    ("scripts/make-icons", ["png", "big", "out.png"]),
    ("scripts/debian-docs", ["one", "two"]),
    ("scripts/debian-docs", ["no-such-folder", "prefix", "A Packager <packager@example.invalid>"]),
    ("scripts/debian-docs", [ROOT, "prefix", "no address"]),
    ("bench/run-all", ["build-a", "build-b"]),
]


def listing(folder):
    """Every file and folder under the folder, by its path from there."""
    return sorted(os.path.relpath(os.path.join(top, name), folder)
                  for top, folders, files in os.walk(folder) for name in folders + files)


def run_script(script, arguments):
    """Runs a fresh copy of the script from a scratch folder; gives its status, output and errors, and what it did
    besides: the tools it called and the files it made or removed."""
    with tempfile.TemporaryDirectory() as scratch:
        copy, tools, temporary = (os.path.join(scratch, name) for name in ("copy", "tools", "tmp"))
        shutil.copytree(os.path.join(ROOT, "scripts"), os.path.join(copy, "scripts"))
        os.makedirs(os.path.join(copy, "bench"))
        shutil.copy2(os.path.join(ROOT, "bench", "run-all"), os.path.join(copy, "bench"))
        os.makedirs(tools)
        os.makedirs(temporary)
        calls = os.path.join(tools, "calls")
        for tool in TOOLS:
            path = os.path.join(tools, tool)
            with open(path, "w", encoding="ascii") as out:
                out.write(f'#!/bin/sh\necho "{tool} $*" >>"{calls}"\n')
            os.chmod(path, stat.S_IRWXU)
        before = listing(scratch)
        path = os.path.join(copy, script)
        with open(path, encoding="utf-8") as source:
            python = "python" in source.readline()
        environment = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"], TMPDIR=temporary)
        process = subprocess.run([sys.executable if python else "bash", path, *arguments], cwd=scratch,
                                 stdin=subprocess.DEVNULL, capture_output=True, text=True, env=environment,
                                 timeout=30)
        done = []
        if os.path.exists(calls):
            done.append("called: " + open(calls, encoding="utf-8").read())
            os.remove(calls)
        after = listing(scratch)
        done += [f"made {path}" for path in sorted(set(after) - set(before))]
        done += [f"removed {path}" for path in sorted(set(before) - set(after))]
        return process.returncode, process.stdout, process.stderr, done


class Scripts(unittest.TestCase):

    def assert_rejected(self, script, arguments):
        status, output, errors, done = run_script(script, arguments)
        self.assertEqual(status, 2, f"{script} {arguments}: {errors}")
        self.assertIn("usage: ", errors)
        self.assertIn(os.path.basename(script), errors)
        self.assertEqual(output, "")
        self.assertEqual(done, [])

    def test_every_script_rejects_an_unknown_option(self):
        self.assertIn("scripts/ci-fresh", SCRIPTS)
        for script in SCRIPTS:
            with self.subTest(script=script):
                self.assert_rejected(script, [UNKNOWN])

    def test_wrong_words_numbers_paths_and_counts_are_rejected(self):
        for script, arguments in WRONG_CALLS:
            with self.subTest(script=script, arguments=arguments):
                self.assert_rejected(script, arguments)

    def test_help_prints_the_usage_and_does_nothing_else(self):
        for script in SCRIPTS:
            with self.subTest(script=script):
                status, output, errors, done = run_script(script, ["--help"])
                self.assertEqual((status, errors, done), (0, "", []))
                self.assertIn("usage: ", output)


if __name__ == "__main__":
    unittest.main()
