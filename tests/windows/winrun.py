"""Runs the Windows build under wine for the end-to-end tests and benchmarks: one fresh wine prefix per run of the
tests, a launcher that the terminal harness of tests/e2e starts as if it were the program, and the console probe
that writes key records into the game's console and reads its cells back."""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from harness import TerminalTestCase  # noqa: E402

WINE_RUN = os.path.join(HERE, "wine-run")
PROGRAM = "mammoth-hunt.exe"


def build_dir():
    """The Windows build: MH_WINDOWS_BUILD, or build-windows at the top of the tree."""
    path = os.environ.get("MH_WINDOWS_BUILD") or os.path.join(ROOT, "build-windows")
    if not os.path.isfile(os.path.join(path, PROGRAM)):
        raise RuntimeError(f"no {PROGRAM} in {path}: build it (make windows), or set MH_WINDOWS_BUILD")
    return os.path.abspath(path)


def posix_binary():
    """The POSIX build's program, which redirected runs are compared with: MH_POSIX_BINARY or build/mammoth-hunt."""
    return os.path.abspath(os.environ.get("MH_POSIX_BINARY") or os.path.join(ROOT, "build", "mammoth-hunt"))


class Wine:
    """A fresh wine prefix (made once, about 5 s) with a launcher script for the game in it."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="mh-wine-")
        self.prefix = os.path.join(self.dir, "prefix")
        self.env = dict(os.environ, MH_WINEPREFIX=self.prefix)
        self.build = build_dir()
        self.launcher = os.path.join(self.dir, "mammoth-hunt")
        with open(self.launcher, "w") as f:
            f.write("#!/bin/sh\n"
                    f"MH_WINEPREFIX='{self.prefix}' exec '{WINE_RUN}' '{os.path.join(self.build, PROGRAM)}' \"$@\"\n")
        os.chmod(self.launcher, 0o755)
        # Made now, so that no test pays for it; the wine server stays for the whole run, so that a start costs only
        # the program's own start.
        os.makedirs(self.prefix)
        subprocess.run(["wineserver", "-p"], env=self.wine_env(), stdin=subprocess.DEVNULL, timeout=60, check=True)
        subprocess.run([WINE_RUN, "cmd", "/c", "exit"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120, check=True)

    def command(self, *args):
        return [WINE_RUN, *args]

    def probe(self, *args, check=True, attempts=1):
        """Runs the console probe with the arguments; gives its standard output. A probe that only reads may be run
        again (attempts): under load wine's loader now and then fails the probe's exit ("Inconsistency detected by
        ld.so")."""
        for attempt in range(attempts):
            done = subprocess.run([WINE_RUN, os.path.join(self.build, "console-probe.exe"), *args], env=self.env,
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            if done.returncode == 0 or not check:
                return done.stdout.decode()
        raise RuntimeError(f"console-probe {' '.join(args)} failed: {done.stderr.decode(errors='replace')}")

    def keys(self, *records):
        """Writes key records (d|u,VK,SCAN,CHAR,STATE) into the running game's console."""
        self.probe(PROGRAM, "keys", *records)

    def row(self, y):
        """The bytes of buffer row y of the game's console and its cursor (x, y, visible)."""
        cells, cursor, _ = self.row_and_window(y)
        return cells, cursor

    def row_and_window(self, y):
        """The bytes of buffer row y, the cursor (x, y, visible) and the window's first and last rows."""
        lines = self.probe(PROGRAM, "row", str(y), attempts=2).splitlines()
        x, cy, visible, top, bottom = (int(v) for v in lines[1].split())
        return bytes.fromhex(lines[0]), (x, cy, visible == 1), (top, bottom)

    def window(self):
        """The bytes of every row of the console's window, the cursor (x, y, visible) and the window's first and
        last rows, read at once."""
        lines = self.probe(PROGRAM, "window", attempts=2).splitlines()
        x, cy, visible, top, bottom = (int(v) for v in lines[-1].split())
        return [bytes.fromhex(line) for line in lines[:-1]], (x, cy, visible == 1), (top, bottom)

    def wine_env(self):
        return dict(self.env, WINEPREFIX=self.prefix, WINEDEBUG="-all")

    def end_programs(self):
        """Ends any game still running in the prefix (between tests, so that the probe finds the test's own)."""
        subprocess.run([WINE_RUN, "taskkill", "/f", "/im", PROGRAM], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def close(self):
        """Ends the prefix's wine server and every program in it, and removes the prefix."""
        subprocess.run(["wineserver", "-k"], env=self.wine_env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        subprocess.run(["wineserver", "-w"], env=self.wine_env(), stdin=subprocess.DEVNULL, timeout=60)
        shutil.rmtree(self.dir, ignore_errors=True)

    def windows_path(self, path):
        """A path of this machine as the Windows program sees it (wine maps / to drive Z:)."""
        return "Z:" + os.path.abspath(path).replace("/", "\\")


class WineTestCase(TerminalTestCase):
    """A test of the game in the test module's wine prefix (start_wine): each test ends every program left in the
    prefix, so that the probe finds the one game of the test."""

    wine = None

    def setUp(self):
        self.wine.end_programs()
        self.addCleanup(self.wine.end_programs)


def start_wine():
    """A fresh wine prefix for a test module's tests (its setUpModule): the terminal harness starts the game through
    its launcher, and each WineTestCase ends the programs left in it."""
    wine = Wine()
    os.environ["MH_BINARY"] = wine.launcher
    WineTestCase.wine = wine
    return wine
