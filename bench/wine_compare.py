#!/usr/bin/env python3
"""The Windows build under wine beside the POSIX build, in one run, each in a fresh pseudo-terminal of 80x25:

- start-up: the time from starting the program until its "? " prompt shows, for the POSIX program, the Windows
  program under wine, and the same one-prompt C program (bench/floor_prompt.c) built for both; the Windows floor
  under wine, less the POSIX floor, is what wine itself costs to start a console program and show a prompt;
- key to echo: the time from writing one key's byte to the terminal until its glyph comes back, for the POSIX
  program, the Windows program under wine, and a Windows program that only echoes key records (the wine floor),
  one key to each in turn so that all meet the same load;
- a paste: 150 keys written to the terminal at once, the time until the first of them shows and until all have,
  for the Windows program and the wine floor, a burst to each in turn;
- records that are not keys: the console probe writes one key into the game's console, alone or behind 1,000
  focus, menu, mouse and buffer-size records; the time from the probe's start until the key shows (the probe's own
  start under wine is in both).

The wine server runs for the whole measurement (a first start in a fresh prefix costs seconds more; it is made
before anything is timed). Usage: bench/wine_compare.py [--posix BUILD] [--windows BUILD] [--starts N] [--keys N] [--pastes N] [--probes N]"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

import ptyterm

REPO = ptyterm.REPO_DIR
sys.path.insert(0, os.path.join(REPO, "tests", "windows"))
import winrun  # noqa: E402

ECHO_TIMEOUT_S = 5.0
GAP_S = 0.003
KEYS_PER_LINE = 50
PASTE_KEYS = 150
# The paste: its first and last keys are capitals that no escape sequence of wine's console ends with.
PASTE = b"Q" + bytes(ord("a") + i % 25 for i in range(PASTE_KEYS - 2)) + b"Z"


def launcher(directory, wine, exe, name):
    """A script that starts one Windows program under wine in the prefix."""
    path = os.path.join(directory, name)
    with open(path, "w") as f:
        f.write(f"#!/bin/sh\nMH_WINEPREFIX='{wine.prefix}' exec '{winrun.WINE_RUN}' '{exe}' \"$@\"\n")
    os.chmod(path, 0o755)
    return path


def environment(home):
    env = ptyterm.terminal_env(home)
    return env


def start_time(argv, env):
    """Seconds from the start to the prompt's "?" (the only "?" each program shows before its prompt)."""
    began = time.perf_counter()
    proc = ptyterm.PtyProcess(argv, env)
    try:
        if not proc.read_until(lambda p: b"?" in p.output, 20):
            raise RuntimeError(f"{argv[0]}: no prompt within the deadline")
        return time.perf_counter() - began
    finally:
        proc.close()


def ready(argv, env):
    proc = ptyterm.PtyProcess(argv, env)
    if not proc.read_until(lambda p: b"?" in p.output, 20):
        proc.close()
        raise RuntimeError(f"{argv[0]}: no prompt within the deadline")
    proc.drain(quiet=0.3, timeout=5)
    return proc


def paste_times(proc, timeout_s):
    """Writes the paste at once; gives the seconds until its first key shows and until its last does."""
    mark = len(proc.output)
    began = time.perf_counter()
    proc.write(PASTE)
    if not proc.read_until(lambda p: b"Q" in p.output[mark:], timeout_s):
        raise RuntimeError("the paste's first key did not show")
    first = time.perf_counter() - began
    if not proc.read_until(lambda p: b"Z" in p.output[mark:], timeout_s):
        raise RuntimeError("the paste's last key did not show")
    return first, time.perf_counter() - began


def probe_key_time(proc, wine, build, records, timeout_s):
    """Seconds from starting the console probe (writing `records` and then the key "k") until "k" shows."""
    mark = len(proc.output)
    key = ["d,75,37,107,0", "u,75,37,107,0"]
    began = time.perf_counter()
    subprocess.Popen([winrun.WINE_RUN, os.path.join(build, "console-probe.exe"), "mammoth-hunt.exe", "keys",
                      *records, *key], env=wine.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    if not proc.read_until(lambda p: b"k" in p.output[mark:], timeout_s):
        raise RuntimeError("the probed key did not show")
    return time.perf_counter() - began


def figures(values):
    return (ptyterm.median(values) * 1e3, ptyterm.percentile(values, 0.9) * 1e3, ptyterm.percentile(values, 0.99) * 1e3)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--posix", default=os.path.join(REPO, "build"), help="the POSIX build (default build/)")
    parser.add_argument("--windows", default=os.path.join(REPO, "build-windows"),
                        help="the Windows build (default build-windows/)")
    parser.add_argument("--starts", type=int, default=20, help="starts of each program (default 20)")
    parser.add_argument("--keys", type=int, default=300, help="timed keys per program (default 300)")
    parser.add_argument("--pastes", type=int, default=3, help="pastes of 150 keys per program (default 3)")
    parser.add_argument("--probes", type=int, default=5, help="probed keys, alone and behind records (default 5)")
    args = parser.parse_args()

    os.environ["MH_WINDOWS_BUILD"] = args.windows
    wine = winrun.Wine()
    with tempfile.TemporaryDirectory() as home:
        env = environment(home)
        posix_floor = os.path.join(home, "floor_prompt")
        subprocess.run(["cc", "-O2", "-o", posix_floor, os.path.join(REPO, "bench", "floor_prompt.c")], check=True)
        build = os.path.abspath(args.windows)
        starts = {
            "posix floor": [posix_floor],
            "posix game": [os.path.join(args.posix, "mammoth-hunt")],
            "wine floor": [launcher(home, wine, os.path.join(build, "floor_prompt.exe"), "wine-floor")],
            "wine game": [launcher(home, wine, os.path.join(build, "mammoth-hunt.exe"), "wine-game")],
        }
        echoes = {
            "posix game": starts["posix game"],
            "wine floor": [launcher(home, wine, os.path.join(build, "floor_echo.exe"), "wine-echo")],
            "wine game": starts["wine game"],
        }
        try:
            start_results = {name: [] for name in starts}
            for _ in range(args.starts):
                for name, argv in starts.items():
                    start_results[name].append(start_time(argv, env))

            procs = {name: ready(argv, env) for name, argv in echoes.items()}
            echo_results = {name: [] for name in echoes}
            names = list(procs)
            try:
                for i in range(args.keys):
                    letter = bytes([ord("a") + i % 26])
                    shift = i % len(names)
                    for name in names[shift:] + names[:shift]:
                        time.sleep(GAP_S)
                        echo_results[name].append(ptyterm.type_and_time(procs[name], letter, ECHO_TIMEOUT_S))
                    if (i + 1) % KEYS_PER_LINE == 0:
                        for name in ("posix game", "wine game"):
                            procs[name].write(b"\x7f" * KEYS_PER_LINE)
                        for proc in procs.values():
                            proc.drain(quiet=0.1)
            finally:
                for proc in procs.values():
                    proc.close()

            paste_results = {name: [] for name in ("wine floor", "wine game")}
            procs = {name: ready(echoes[name], env) for name in paste_results}
            try:
                for _ in range(args.pastes):
                    for name, proc in procs.items():
                        paste_results[name].append(paste_times(proc, 30))
                        if name == "wine game":
                            proc.write(b"\x7f" * PASTE_KEYS)
                        proc.drain(quiet=0.3, timeout=10)
            finally:
                for proc in procs.values():
                    proc.close()

            probe_results = {"key alone": [], "behind 1,000 records": []}
            game = ready(echoes["wine game"], env) if args.probes > 0 else None
            try:
                for _ in range(args.probes):
                    for name, records in (("key alone", []), ("behind 1,000 records", ["mix,1000"])):
                        probe_results[name].append(probe_key_time(game, wine, build, records, 10))
                        game.drain(quiet=0.3, timeout=5)
                        game.write(b"\x7f")
                        game.drain(quiet=0.2, timeout=5)
            finally:
                if game is not None:
                    game.close()
        finally:
            wine.close()

    print(f"start-up to the first prompt, {args.starts} starts each, milliseconds")
    print(f"{'program':<14}{'median':>10}{'p90':>10}")
    for name, values in start_results.items():
        median, p90, _ = figures(values)
        print(f"{name:<14}{median:>10.2f}{p90:>10.2f}")
    med = {name: ptyterm.median(values) * 1e3 for name, values in start_results.items()}
    print(f"wine's own cost (wine floor - posix floor): {med['wine floor'] - med['posix floor']:.2f} ms; "
          f"the game's under wine (wine game - wine floor): {med['wine game'] - med['wine floor']:.2f} ms; "
          f"on POSIX (posix game - posix floor): {med['posix game'] - med['posix floor']:.2f} ms")
    print()
    print(f"key to echo, {args.keys} keys each, milliseconds")
    print(f"{'program':<14}{'median':>10}{'p90':>10}{'p99':>10}")
    for name, values in echo_results.items():
        median, p90, p99 = figures(values)
        print(f"{name:<14}{median:>10.3f}{p90:>10.3f}{p99:>10.3f}")
    emed = {name: ptyterm.median(values) * 1e3 for name, values in echo_results.items()}
    print(f"the game under wine over the wine floor: {emed['wine game'] - emed['wine floor']:+.3f} ms "
          f"({emed['wine game'] / emed['wine floor']:.2f}x); "
          f"wine's console over the POSIX game: {emed['wine floor'] - emed['posix game']:+.3f} ms")
    print()
    print(f"a paste of {PASTE_KEYS} keys written at once, {args.pastes} each, milliseconds (median)")
    print(f"{'program':<14}{'first key':>12}{'all keys':>12}")
    pmed = {}
    for name, values in paste_results.items():
        pmed[name] = (ptyterm.median([v[0] for v in values]) * 1e3, ptyterm.median([v[1] for v in values]) * 1e3)
        print(f"{name:<14}{pmed[name][0]:>12.1f}{pmed[name][1]:>12.1f}")
    print(f"the whole paste, the game over the floor: {pmed['wine game'][1] / pmed['wine floor'][1]:.2f}x")
    if args.probes == 0:
        return 0
    print()
    print(f"a key written by the console probe, {args.probes} each, milliseconds from the probe's start")
    print(f"{'records':<22}{'median':>10}{'max':>10}")
    for name, values in probe_results.items():
        print(f"{name:<22}{ptyterm.median(values) * 1e3:>10.1f}{max(values) * 1e3:>10.1f}")
    rmed = {name: ptyterm.median(values) * 1e3 for name, values in probe_results.items()}
    print(f"what 1,000 records ahead of the key add: {rmed['behind 1,000 records'] - rmed['key alone']:+.1f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
