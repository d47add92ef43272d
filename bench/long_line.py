#!/usr/bin/env python3
"""Bytes written and CPU time per key in long lines: at the cave's prompt of an 80x25 pseudo-terminal, a line of
1,000, 10,000 and 100,000 letters is pasted, then letters are typed at its start and at its end, and Home and End
are pressed in turn. Each key is sent alone and its output read to the end before the next; bytes are those the
terminal received, CPU time is the program's own (/proc/PID/schedstat) over all the keys of a case.

The target: a key anywhere in a line of any length writes at most one window of cells (80 x 25 = 2,000) plus its
sequences, and its CPU time at 100,000 characters is within twice that at 1,000."""

import argparse
import os
import sys
import tempfile

import ptyterm

LENGTHS = (1000, 10000, 100000)
HOME = b"\x1b[H"
END = b"\x1b[F"
WINDOW_CELLS = ptyterm.COLUMNS * ptyterm.ROWS
QUIET_S = 0.03  # a key's output has ended when nothing more comes for this long


def measure(binary, length, keys, home):
    """{case: (mean bytes per key, most bytes of one key, CPU microseconds per key)} for one line length."""
    proc = ptyterm.PtyProcess([binary], ptyterm.terminal_env(home))
    try:
        if not proc.wait_for_prompt(timeout=10):
            raise RuntimeError("no prompt")
        proc.drain(quiet=0.2)
        proc.write(b"1\r")
        proc.drain(quiet=0.2)
        letters = b"abcdefghijklmnopqrstuvwxyz"
        line = bytes(letters[i % 26] for i in range(length))
        for at in range(0, length, 1000):
            proc.write(line[at:at + 1000])
            proc.drain(quiet=0.02, timeout=60)
        proc.drain(quiet=0.3, timeout=60)

        def case(first, key_of):
            if first:
                proc.write(first)
                proc.drain(quiet=0.2, timeout=60)
            sizes = []
            began = ptyterm.cpu_ns(proc.pid)
            for i in range(keys):
                mark = len(proc.output)
                proc.write(key_of(i))
                proc.read_until(lambda p: len(p.output) > mark, 5.0)
                proc.drain(quiet=QUIET_S, timeout=60)
                sizes.append(len(proc.output) - mark)
            cpu_us = (ptyterm.cpu_ns(proc.pid) - began) / 1000 / keys
            return sum(sizes) / keys, max(sizes), cpu_us

        return {
            "letter at the start": case(HOME, lambda i: letters[i % 26:i % 26 + 1].upper()),
            "letter at the end": case(END, lambda i: letters[i % 26:i % 26 + 1]),
            "Home, End in turn": case(None, lambda i: HOME if i % 2 == 0 else END),
        }
    finally:
        proc.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    ptyterm.build_dir_argument(parser)
    parser.add_argument("--binary", help="the program to measure (default: the build's mammoth-hunt)")
    parser.add_argument("--keys", type=int, default=20, help="keys per case (default 20)")
    args = parser.parse_args()
    binary = args.binary or ptyterm.game_binary(args.build)
    with tempfile.TemporaryDirectory() as home:
        results = {length: measure(binary, length, args.keys, home) for length in LENGTHS}

    print(f"{os.path.basename(binary)} at 80x25, {args.keys} keys per case: bytes at the terminal per key (mean, "
          f"most), CPU time per key")
    print(f"{'line length':>12}  {'case':<22}{'bytes':>10}{'most':>9}{'CPU us':>12}")
    for length, cases in results.items():
        for name, (mean, most, cpu) in cases.items():
            print(f"{length:>12,}  {name:<22}{mean:>10.1f}{most:>9}{cpu:>12.1f}")
    all_met = True
    for name in results[LENGTHS[0]]:
        most = max(results[length][name][1] for length in LENGTHS)
        ratio = results[LENGTHS[-1]][name][2] / results[LENGTHS[0]][name][2]
        met = most <= WINDOW_CELLS * 2 and ratio <= 2.0
        all_met = all_met and met
        print(f"{name:<22} most bytes of one key {most} (a window is {WINDOW_CELLS} cells); CPU at "
              f"{LENGTHS[-1]:,} / at {LENGTHS[0]:,} = {ratio:.2f}: {ptyterm.verdict(met)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
