#!/usr/bin/env python3
"""Bytes and `write` calls per key at the "? " prompt: a letter typed at the end of the line, a letter typed in the
middle of the line (five places from its end), and Backspace at the end, for mammoth-hunt and for GNU readline in
the same kind of pseudo-terminal. Writes are counted with strace; bytes both as the program wrote them and as the
terminal received them (after the terminal's own output processing)."""

import argparse
import os
import sys
import tempfile
import time

import ptyterm

KEYS = 30        # timed keys per case
QUIET_S = 0.04   # a key's output has ended when nothing more comes for this long

# The key bytes each program reads: (letter case uses its own letters).
LEFT = b"\x1b[D"
BACKSPACE = b"\x7f"
END = {"mammoth-hunt": b"\x1b[F", "readline": b"\x05"}  # End; readline's End is Ctrl+E in its default keymap


def parse_writes(trace_path):
    """(timestamp, bytes written) of every write(1|2, ...) in an strace -ttt log."""
    writes = []
    with open(trace_path, errors="replace") as trace:
        for line in trace:
            parts = line.split(None, 2)
            if len(parts) < 3 or not parts[2].startswith("write("):
                continue
            fd = parts[2][6:].split(",", 1)[0]
            if fd not in ("1", "2"):
                continue
            result = parts[2].rsplit("=", 1)[-1].strip().split()[0]
            if result.lstrip("-").isdigit() and int(result) >= 0:
                writes.append((float(parts[1]), int(result)))
    return writes


def run(name, argv, home):
    """Runs the three cases against one program; returns {case: [(t_start, t_end, terminal_bytes), ...]}."""
    trace = os.path.join(home, f"{name}.trace")
    proc = ptyterm.PtyProcess(["strace", "-f", "-ttt", "-e", "trace=write", "-o", trace] + argv,
                              ptyterm.terminal_env(home))
    try:
        if name == "mammoth-hunt":
            if not proc.wait_for_prompt(timeout=10):
                raise RuntimeError("mammoth-hunt: no prompt")
        proc.drain(quiet=0.5, timeout=10)
        windows = {}
        samples = {}

        def timed(case, key):
            mark = len(proc.output)
            began = time.time()
            proc.write(key)
            proc.read_until(lambda p: len(p.output) > mark, 2.0)
            proc.drain(quiet=QUIET_S)
            windows.setdefault(case, []).append((began, time.time(), len(proc.output) - mark))
            samples[case] = bytes(proc.output[mark:])

        def untimed(keys):
            proc.write(keys)
            proc.drain(quiet=0.1)

        for i in range(KEYS):
            timed("end of line", bytes([ord("a") + i % 26]))
        untimed(LEFT * 5)
        for i in range(KEYS):
            timed("middle of line", bytes([ord("A") + i % 26]))
        untimed(END[name])
        for _ in range(KEYS):
            timed("Backspace at end", BACKSPACE)
    finally:
        proc.close()
    writes = parse_writes(trace)
    results = {}
    for case, spans in windows.items():
        rows = []
        for began, ended, terminal_bytes in spans:
            mine = [n for t, n in writes if began <= t < ended]
            rows.append((len(mine), sum(mine), terminal_bytes))
        results[case] = rows
    return results, samples


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    ptyterm.build_dir_argument(parser)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as home:
        game, game_samples = run("mammoth-hunt", [ptyterm.game_binary(args.build)], home)
        peer, peer_samples = run("readline", ptyterm.readline_argv(), home)

    print(f"bytes and write calls per key, {KEYS} keys per case (mean; max in brackets)")
    print(f"{'case':<18}{'program':<14}{'writes':>12}{'bytes':>12}{'at terminal':>14}")
    all_met = True
    for case in game:
        figures = {}
        for name, results in (("mammoth-hunt", game), ("readline", peer)):
            rows = results[case]
            n = len(rows)
            writes = sum(r[0] for r in rows) / n
            written = sum(r[1] for r in rows) / n
            terminal = sum(r[2] for r in rows) / n
            figures[name] = (writes, written, terminal, max(r[0] for r in rows), max(r[1] for r in rows),
                             min(r[0] for r in rows))
            print(f"{case:<18}{name:<14}{writes:>7.2f} [{figures[name][3]}]{written:>7.2f} [{figures[name][4]}]"
                  f"{terminal:>14.2f}")
        g, r = figures["mammoth-hunt"], figures["readline"]
        one_write = g[3] == 1 and g[5] == 1
        fewer_bytes = g[1] <= r[1]
        all_met = all_met and one_write and fewer_bytes
        print(f"{'':<18}last key at the terminal: mammoth-hunt {game_samples[case]!r}, "
              f"readline {peer_samples[case]!r}")
        print(f"{'':<18}target one write per key: {ptyterm.verdict(one_write)}; "
              f"bytes vs readline {g[1]:.2f}/{r[1]:.2f}: {ptyterm.verdict(fewer_bytes)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
