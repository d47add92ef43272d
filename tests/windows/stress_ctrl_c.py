#!/usr/bin/env python3
"""Ctrl+C at random moments under wine: starts the Windows program again and again in a fresh pseudo-terminal, types
a burst of answers that redraw the menu (so that the interrupt often lands inside a redraw, a console write or the
wait for a key), sends Ctrl+C after a random delay, and counts the runs that do not end within the deadline (hangs)
and the ones that end otherwise than through the program's control handler (status 0xC000013A, of which the process
status under wine keeps the low byte). Usage: tests/windows/stress_ctrl_c.py [--runs N] [--jobs N] [--seed N]"""

import argparse
import os
import random
import sys
import tempfile
import threading
import time

import winrun

sys.path.insert(0, os.path.join(winrun.ROOT, "bench"))
import ptyterm  # noqa: E402

END_DEADLINE_S = 10.0
INTERRUPTED_STATUS = 0xC000013A & 0xFF


def one_run(launcher, env, rng):
    """(ended, exit status or None, delay in ms) of one interrupted run."""
    proc = ptyterm.PtyProcess([launcher], env)
    try:
        if not proc.read_until(lambda p: b"?" in p.output, 20):
            return False, None, 0
        burst = rng.randint(0, 40)
        delay = rng.uniform(0, 0.15)
        proc.write(b"9\r" * burst)
        time.sleep(delay)
        proc.write(b"\x03")
        status = proc.wait(END_DEADLINE_S)
        if status is None:
            return False, None, delay * 1e3
        return True, os.waitstatus_to_exitcode(status), delay * 1e3
    finally:
        proc.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--runs", type=int, default=300)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    wine = winrun.Wine()
    results = []
    lock = threading.Lock()
    with tempfile.TemporaryDirectory() as home:
        env = ptyterm.terminal_env(home)

        def worker(index):
            rng = random.Random(args.seed * 1000 + index)
            while True:
                with lock:
                    if len(results) + pending[0] >= args.runs:
                        return
                    pending[0] += 1
                outcome = one_run(wine.launcher, env, rng)
                with lock:
                    pending[0] -= 1
                    results.append(outcome)

        pending = [0]
        began = time.monotonic()
        try:
            threads = [threading.Thread(target=worker, args=(i,)) for i in range(args.jobs)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
        finally:
            wine.close()
    hangs = [r for r in results if not r[0]]
    other = [r for r in results if r[0] and r[1] != INTERRUPTED_STATUS]
    print(f"{len(results)} runs in {time.monotonic() - began:.0f} s: {len(hangs)} hangs, "
          f"{len(other)} other endings {sorted(set(r[1] for r in other))}")
    return 0 if not hangs and not other else 1


if __name__ == "__main__":
    sys.exit(main())
