#!/usr/bin/env python3
"""Start-up to the first screen: the time from starting the program in a fresh pseudo-terminal until its "? " prompt
appears, and its resident memory (VmRSS) while it waits at that prompt, against a C program that prints one line and
a prompt and waits for a line (the floor). Runs alternate between the two."""

import argparse
import sys
import time

import ptyterm


def one_start(argv):
    """(seconds to the prompt, /proc status memory figures at the prompt) of one start."""
    began = time.perf_counter()
    proc = ptyterm.PtyProcess(argv)
    try:
        if not proc.wait_for_prompt(timeout=10):
            raise RuntimeError(f"{argv[0]}: no prompt within the deadline")
        elapsed = time.perf_counter() - began
        proc.drain(quiet=0.02, timeout=1)
        memory = ptyterm.rss_parts_kib(proc.pid)
    finally:
        proc.close()
    return elapsed, memory


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    ptyterm.build_dir_argument(parser)
    parser.add_argument("--runs", type=int, default=40, help="starts of each program (default 40)")
    args = parser.parse_args()
    subjects = {"floor": [ptyterm.floor_binary(args.build, "floor_prompt")],
                "mammoth-hunt": [ptyterm.game_binary(args.build)]}
    times = {name: [] for name in subjects}
    memory = {name: [] for name in subjects}
    for _ in range(args.runs):
        for name, argv in subjects.items():
            elapsed, figures = one_start(argv)
            times[name].append(elapsed)
            memory[name].append(figures)

    print(f"start-up to the first prompt, {args.runs} starts each (median; resident memory in KiB)")
    print(f"{'program':<14}{'ms to prompt':>14}{'VmRSS':>8}{'RssAnon':>9}{'RssFile':>9}")
    medians = {}
    for name in subjects:
        ms = ptyterm.median(times[name]) * 1e3
        parts = {key: ptyterm.median([m[key] for m in memory[name]]) for key in ("VmRSS", "RssAnon", "RssFile")}
        medians[name] = (ms, parts)
        print(f"{name:<14}{ms:>14.2f}{parts['VmRSS']:>8.0f}{parts['RssAnon']:>9.0f}{parts['RssFile']:>9.0f}")
    time_ratio = medians["mammoth-hunt"][0] / medians["floor"][0]
    rss_ratio = medians["mammoth-hunt"][1]["VmRSS"] / medians["floor"][1]["VmRSS"]
    print(f"target time within 1.5x of floor: {time_ratio:.2f}x {ptyterm.verdict(time_ratio <= 1.5)}")
    print(f"target VmRSS within 1.5x of floor: {rss_ratio:.2f}x {ptyterm.verdict(rss_ratio <= 1.5)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
