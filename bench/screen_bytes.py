#!/usr/bin/env python3
"""Bytes written for a whole screen: the fresh main menu at start, and the supply cave after answering 1, against
the bytes of the screen's own text and line ends plus one screen clear of about 16 bytes (the floor). Counted with
strace as the program wrote them, and as the terminal received them."""

import argparse
import os
import re
import sys
import tempfile
import time

import ptyterm
import screens  # the tests' own (tests/e2e, on the path through ptyterm)

CLEAR_BYTES = 16  # one screen clear: erase below from row 2, then erase the whole of row 1, cursor home

# The screens as the tests expect them (tests/screens.json).
MENU = screens.menu()
CAVE = screens.cave(12)

# Queries about the terminal, written with the first screen but not part of it.
QUERIES = re.compile(rb"\x1b\[\?u|\x1b\[c|\x1b\[6n|\x1b\[>\d*u")

WRITE_LINE = re.compile(r'^\d+\s+([\d.]+)\s+write\([12], "(.*)", \d+\)\s+=\s+(\d+)')


def floor_bytes(rows):
    """The screen's text, a line end after every row but the prompt's, and one clear."""
    return sum(len(r) for r in rows) + 2 * (len(rows) - 1) + CLEAR_BYTES


def unescape(text):
    """The bytes of an strace string argument."""
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1")


def parse_writes(path):
    writes = []
    with open(path, errors="replace") as trace:
        for line in trace:
            match = WRITE_LINE.match(line)
            if match:
                writes.append((float(match.group(1)), unescape(match.group(2))[: int(match.group(3))]))
    return writes


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    ptyterm.build_dir_argument(parser)
    parser.add_argument("--show", action="store_true", help="print the bytes of each screen")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as home:
        trace = os.path.join(home, "trace")
        screen = ptyterm.Screen()
        proc = ptyterm.PtyProcess(["strace", "-f", "-ttt", "-s", "65536", "-e", "trace=write", "-o", trace,
                                   ptyterm.game_binary(args.build)], ptyterm.terminal_env(home), screen=screen)
        try:
            if not proc.wait_for_prompt(timeout=10):
                raise RuntimeError("no first prompt")
            proc.drain(quiet=0.3)
            menu_terminal = bytes(proc.output)
            menu_seen = screen.rows()
            answered = time.time()
            mark = len(proc.output)
            proc.write(b"1\r")
            if not proc.wait_for_prompt(timeout=10, since=mark):
                raise RuntimeError("no prompt in the cave")
            proc.drain(quiet=0.3)
            cave_terminal = bytes(proc.output[mark:])
            cave_seen = screen.rows()
        finally:
            proc.close()
        writes = parse_writes(trace)

    menu_written = b"".join(data for t, data in writes if t < answered)
    cave_written = b"".join(data for t, data in writes if t >= answered)
    menu_queries = sum(len(m.group(0)) for m in QUERIES.finditer(menu_written))
    rows_ok = {"menu": [r.rstrip() for r in MENU] == menu_seen[:len(MENU)],
               "cave": [r.rstrip() for r in CAVE] == cave_seen[:len(CAVE)]}

    print("bytes per full screen (floor: text + line ends + one clear of 16 bytes)")
    print(f"{'screen':<12}{'floor':>8}{'written':>10}{'of them queries':>17}{'at terminal':>13}{'ratio':>8}")
    results = []
    verdicts = []
    for name, rows, written, terminal, queries in (("fresh menu", MENU, menu_written, menu_terminal, menu_queries),
                                                    ("fresh cave", CAVE, cave_written, cave_terminal, 0)):
        floor = floor_bytes(rows)
        ratio = len(written) / floor
        results.append(ratio <= 1.2)
        print(f"{name:<12}{floor:>8}{len(written):>10}{queries:>17}{len(terminal):>13}{ratio:>8.2f}")
        verdicts.append(f"{name}: {len(written)} bytes written / {floor} = {ratio:.2f}  target <= 1.2: "
                        f"{ptyterm.verdict(ratio <= 1.2)}")
        if args.show:
            print(f"  written: {written!r}")
    for line in verdicts:
        print(line)
    print(f"screens drawn as expected: menu {rows_ok['menu']}, cave {rows_ok['cave']}")
    return 0 if all(rows_ok.values()) else 1


if __name__ == "__main__":
    sys.exit(main())
