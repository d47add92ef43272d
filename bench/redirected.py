#!/usr/bin/env python3
"""A redirected session: 100,000 menu answers ("9" and a line end, each drawing the menu again) read from a file,
the output written to a file. Reports read and write system calls per 4 KiB of input and of output (strace -c), and
the time per answer against `cat` copying the same output bytes from file to file."""

import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

import ptyterm

CHUNK = 4096


def timed_run(argv, stdin_path, stdout_path):
    """Wall and CPU seconds (user + system) of one run with the given redirections."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    began = time.perf_counter()
    with open(stdout_path, "wb") as stdout:
        stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
        status = subprocess.run(argv, stdin=stdin, stdout=stdout, stderr=subprocess.DEVNULL, timeout=300).returncode
        if stdin_path:
            stdin.close()
    wall = time.perf_counter() - began
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return status, wall, cpu


def syscall_counts(argv, stdin_path, stdout_path, summary_path):
    """Calls per system call name from strace -c -f."""
    with open(stdin_path, "rb") as stdin, open(stdout_path, "wb") as stdout:
        subprocess.run(["strace", "-c", "-f", "-o", summary_path] + argv, stdin=stdin, stdout=stdout,
                       stderr=subprocess.DEVNULL, timeout=600, check=False)
    counts = {}
    with open(summary_path) as summary:
        for line in summary:
            parts = line.split()
            # % time, seconds, usecs/call, calls, [errors], syscall
            if len(parts) >= 5 and parts[0].replace(".", "").isdigit() and parts[3].isdigit():
                counts[parts[-1]] = int(parts[3])
    return counts


def calls_by_descriptor(argv, stdin_path, stdout_path, trace_path):
    """(reads of standard input, writes to standard output) from an strace log of read and write calls."""
    with open(stdin_path, "rb") as stdin, open(stdout_path, "wb") as stdout:
        subprocess.run(["strace", "-f", "-s", "0", "-e", "trace=read,write", "-o", trace_path] + argv, stdin=stdin,
                       stdout=stdout, stderr=subprocess.DEVNULL, timeout=600, check=False)
    reads = writes = 0
    with open(trace_path, errors="replace") as trace:
        for line in trace:
            call = line.split(None, 1)[-1]
            reads += call.startswith("read(0,")
            writes += call.startswith("write(1,")
    return reads, writes


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    ptyterm.build_dir_argument(parser)
    parser.add_argument("--answers", type=int, default=100_000)
    parser.add_argument("--repeat", type=int, default=5, help="timed runs of each program; the median is kept")
    args = parser.parse_args()
    game = [ptyterm.game_binary(args.build)]

    with tempfile.TemporaryDirectory() as work:
        answers = os.path.join(work, "answers")
        out = os.path.join(work, "out")
        copy = os.path.join(work, "copy")
        with open(answers, "wb") as f:
            f.write(b"9\n" * args.answers)
        input_bytes = os.path.getsize(answers)

        runs = [timed_run(game, answers, out) for _ in range(args.repeat)]
        status = runs[-1][0]
        output_bytes = os.path.getsize(out)
        cat_runs = [timed_run(["cat", out], None, copy) for _ in range(args.repeat)]
        counts = syscall_counts(game, answers, out, os.path.join(work, "summary"))
        stdin_reads, stdout_writes = calls_by_descriptor(game, answers, out, os.path.join(work, "trace"))

    wall = ptyterm.median([r[1] for r in runs])
    cpu = ptyterm.median([r[2] for r in runs])
    cat_wall = ptyterm.median([r[1] for r in cat_runs])
    cat_cpu = ptyterm.median([r[2] for r in cat_runs])
    reads, writes = counts.get("read", 0), counts.get("write", 0)
    reads_per_chunk = stdin_reads / (input_bytes / CHUNK)
    writes_per_chunk = stdout_writes / (output_bytes / CHUNK)

    print(f"redirected session: {args.answers} answers, {input_bytes} bytes in, {output_bytes} bytes out, "
          f"exit status {status}")
    print(f"strace -c -f: read {reads} calls, write {writes} calls (loading the program's libraries included)")
    print(f"read(0)  {stdin_reads:>8} calls = {reads_per_chunk:.3f} per 4 KiB of input   "
          f"target <= 1: {ptyterm.verdict(reads_per_chunk <= 1)}")
    print(f"write(1) {stdout_writes:>8} calls = {writes_per_chunk:.3f} per 4 KiB of output  "
          f"target <= 1: {ptyterm.verdict(writes_per_chunk <= 1)}")
    print(f"time per answer: mammoth-hunt {wall / args.answers * 1e6:.3f} us wall, {cpu / args.answers * 1e6:.3f} us CPU;"
          f" cat of the same output {cat_wall / args.answers * 1e6:.3f} us wall, {cat_cpu / args.answers * 1e6:.3f} us CPU;"
          f" ratio {wall / cat_wall:.1f}x wall")
    return 0 if status == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
