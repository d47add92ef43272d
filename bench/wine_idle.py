#!/usr/bin/env python3
"""The CPU an idle prompt of the Windows console layer takes under wine while every wait for input fails: the game
on the fake console of tests/windows (windows_fault_tests.exe in its child mode), WaitForMultipleObjects failing from
its first call, no key typed; the layer then sleeps 25 ms between polls instead of spinning. The fake console's user
closes it after 10 seconds without a key. Prints the process's CPU time (user + system) against its wall time; the
same run with nothing failing is the floor.

Usage: bench/wine_idle.py [--windows BUILD]"""

import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

import ptyterm

REPO = ptyterm.REPO_DIR
sys.path.insert(0, os.path.join(REPO, "tests", "windows"))
import winrun  # noqa: E402


def idle_run(wine, build, function):
    """Wall seconds and CPU seconds of one idle run with the function failing from its first call."""
    with tempfile.TemporaryDirectory() as directory:
        report = wine.windows_path(os.path.join(directory, "report.txt"))
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        began = time.perf_counter()
        subprocess.run([winrun.WINE_RUN, os.path.join(build, "windows_fault_tests.exe"), "--child", "idle", function,
                        "1", "2147483647", "6", report], env=wine.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120, check=False)
        wall = time.perf_counter() - began
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--windows", default=os.path.join(REPO, "build-windows"),
                        help="the Windows build with its tests (default build-windows/)")
    args = parser.parse_args()
    os.environ["MH_WINDOWS_BUILD"] = args.windows
    wine = winrun.Wine()
    try:
        print(f"{'waits':<28}{'wall s':>8}{'CPU s':>8}{'CPU %':>8}")
        for name, function in (("all fail", "WaitForMultipleObjects"), ("none fails", "none")):
            wall, cpu = idle_run(wine, os.path.abspath(args.windows), function)
            print(f"{name:<28}{wall:>8.2f}{cpu:>8.3f}{100 * cpu / wall:>8.2f}")
    finally:
        wine.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
