#!/usr/bin/env python3
"""The way out on a fast terminal: the time from the key that ends the program (Ctrl+C at the first prompt, or the
last answer of a game) until the process has ended, on a pseudo-terminal that answers the device-attributes query
at once. The program waits for an answer of its own queries that is still on its way; a terminal that answered
quickly must cost no such wait."""

import argparse
import os
import sys
import time

import ptyterm
from scenarios import WINNING_ANSWERS  # the tests' own (tests/e2e, on the path through ptyterm)

# A game that ends: the winning answers (supplies, a lost hunt and its pause, a won hunt), and N at "PLAY AGAIN? Y/N".
LAST = b"n\r"


def time_to_end(proc, key):
    """Types the key and gives the seconds until the process has ended."""
    began = time.perf_counter()
    proc.write(key)
    while True:
        pid, status = os.waitpid(proc.pid, os.WNOHANG)
        if pid == proc.pid:
            proc.status = status
            return time.perf_counter() - began
        if time.perf_counter() - began > 10:
            raise RuntimeError("the program did not end")
        proc.read_some(0.0005)


def one_run(build, how):
    proc = ptyterm.PtyProcess([ptyterm.game_binary(build)])
    try:
        if not proc.wait_for_prompt(timeout=10):
            raise RuntimeError("no prompt within the deadline")
        if how == "end of a game":
            for answer in WINNING_ANSWERS:
                mark = len(proc.output)
                proc.write(answer.encode() + b"\r")
                proc.wait_for_prompt(timeout=5, since=mark)
        proc.drain(quiet=0.05, timeout=2)
        return time_to_end(proc, b"\x03" if how == "Ctrl+C" else LAST)
    finally:
        proc.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    ptyterm.build_dir_argument(parser)
    parser.add_argument("--runs", type=int, default=20, help="runs of each way out (default 20)")
    args = parser.parse_args()
    print(f"time from the last key to the end of the process, {args.runs} runs each, milliseconds")
    print(f"{'way out':<16}{'median':>10}{'max':>10}")
    for how in ("Ctrl+C", "end of a game"):
        times = [one_run(args.build, how) * 1e3 for _ in range(args.runs)]
        print(f"{how:<16}{ptyterm.median(times):>10.2f}{max(times):>10.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
