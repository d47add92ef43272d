#!/usr/bin/env python3
"""Echo latency at the "? " prompt through a pseudo-terminal: the time from writing one key's byte to the terminal
until its glyph is read back, for mammoth-hunt, for a minimal raw-mode echo program (the floor) and for GNU readline
(bash's `read -e`), one key to each in turn in the same run."""

import argparse
import sys
import tempfile
import time

import ptyterm

KEYS_PER_LINE = 50   # keys typed before the line is rubbed out again (untimed), so it never wraps
GAP_S = 0.003        # pause between keys, so each key finds the program waiting
ECHO_TIMEOUT_S = 2.0


def start(subject, build, home):
    """Starts one subject in its own terminal and waits until it reads keys."""
    env = ptyterm.terminal_env(home)
    if subject == "floor":
        proc = ptyterm.PtyProcess([ptyterm.floor_binary(build, "floor_echo")], env)
        ok = proc.wait_for_prompt()
    elif subject == "mammoth-hunt":
        proc = ptyterm.PtyProcess([ptyterm.game_binary(build)], env)
        ok = proc.wait_for_prompt()
    else:
        proc = ptyterm.PtyProcess(ptyterm.readline_argv(), env)
        ok = True
    proc.drain(quiet=0.3, timeout=5.0)
    if not ok:
        proc.close()
        raise RuntimeError(f"{subject}: no prompt within the deadline")
    return proc


def measure(procs, count, results):
    """Types count letters into every program, one key to each in turn (the order rotating), so that all meet the
    same machine load; every KEYS_PER_LINE keys the lines are rubbed out again, untimed."""
    names = list(procs)
    for i in range(count):
        letter = bytes([ord("a") + i % 26])
        shift = i % len(names)
        for name in names[shift:] + names[:shift]:
            proc = procs[name]
            time.sleep(GAP_S)
            results[name].append(ptyterm.type_and_time(proc, letter, ECHO_TIMEOUT_S))
        if (i + 1) % KEYS_PER_LINE == 0:
            for proc in procs.values():
                proc.write(b"\x7f" * KEYS_PER_LINE)
            for proc in procs.values():
                proc.drain(quiet=0.05)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    ptyterm.build_dir_argument(parser)
    parser.add_argument("--keys", type=int, default=600, help="timed keys per program (default 600)")
    args = parser.parse_args()

    subjects = ["floor", "mammoth-hunt", "readline"]
    results = {s: [] for s in subjects}
    with tempfile.TemporaryDirectory() as home:
        procs = {s: start(s, args.build, home) for s in subjects}
        try:
            measure(procs, args.keys, results)
        finally:
            for proc in procs.values():
                proc.close()

    figures = {}
    for s in subjects:
        lat = results[s]
        figures[s] = {q: ptyterm.percentile(lat, f) * 1e6 for q, f in (("median", 0.5), ("p90", 0.9), ("p99", 0.99))}
        figures[s]["median"] = ptyterm.median(lat) * 1e6
    print(f"echo latency, {len(results['floor'])} keys per program, microseconds")
    print(f"{'program':<14}{'median':>10}{'p90':>10}{'p99':>10}{'median/floor':>14}")
    for s in subjects:
        f = figures[s]
        print(f"{s:<14}{f['median']:>10.1f}{f['p90']:>10.1f}{f['p99']:>10.1f}"
              f"{f['median'] / figures['floor']['median']:>14.2f}")
    game, floor, peer = figures["mammoth-hunt"], figures["floor"], figures["readline"]
    print(f"median over the floor: mammoth-hunt +{game['median'] - floor['median']:.1f} us, "
          f"readline +{peer['median'] - floor['median']:.1f} us")
    within_floor = game["median"] <= 1.2 * floor["median"]
    no_worse = game["median"] <= peer["median"]
    print(f"target median within 1.2x of floor: {game['median'] / floor['median']:.2f}x {ptyterm.verdict(within_floor)}")
    print(f"target no worse than readline: {game['median'] / peer['median']:.2f}x of readline "
          f"{ptyterm.verdict(no_worse)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
