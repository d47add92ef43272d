#!/usr/bin/env python3
"""Idle cost at a prompt with nobody typing: wake-ups (voluntary context switches) and CPU time over a window of
10 seconds, for mammoth-hunt, for a loop that only polls in 25 ms steps (the floor for a prompt that polls), for GNU
readline and for the raw-mode echo floor (both block), all waiting at the same time in their own pseudo-terminals.
CPU time comes from the scheduler's statistics (nanoseconds); `perf stat` is run alongside when it works."""

import argparse
import subprocess
import sys
import tempfile
import time

import ptyterm


def perf_stat(pids, seconds):
    """Starts `perf stat` over the processes for the window; None when perf is not usable here."""
    try:
        return subprocess.Popen(["perf", "stat", "-x", ",", "-e", "task-clock,context-switches", "-p",
                                 ",".join(str(p) for p in pids), "--", "sleep", str(seconds)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    except OSError:
        return None


def perf_figures(proc, timeout):
    """{event: value} from perf stat's CSV lines, or {} when it did not work."""
    if proc is None:
        return {}
    try:
        _, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        return {}
    figures = {}
    for line in err.splitlines():
        fields = line.split(",")
        if len(fields) >= 3:
            try:
                figures[fields[2]] = float(fields[0])
            except ValueError:
                figures[fields[2]] = 0.0  # "<not counted>": the process never ran in the window
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    ptyterm.build_dir_argument(parser)
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as home:
        env = ptyterm.terminal_env(home)
        procs = {
            "mammoth-hunt": ptyterm.PtyProcess([ptyterm.game_binary(args.build)], env),
            "poll floor": ptyterm.PtyProcess([ptyterm.floor_binary(args.build, "floor_poll")], env),
            "readline": ptyterm.PtyProcess(ptyterm.readline_argv(), env),
            "echo floor": ptyterm.PtyProcess([ptyterm.floor_binary(args.build, "floor_echo")], env),
        }
        try:
            if not procs["mammoth-hunt"].wait_for_prompt(timeout=10):
                raise RuntimeError("mammoth-hunt: no prompt")
            for proc in procs.values():
                proc.drain(quiet=0.5, timeout=5)
            perf = {name: perf_stat([proc.pid], args.seconds) for name, proc in procs.items()}
            before = {name: (ptyterm.cpu_ns(p.pid), ptyterm.context_switches(p.pid)) for name, p in procs.items()}
            began = time.perf_counter()
            # Nobody types; the terminal only takes what the programs write (nothing is expected).
            deadline = began + args.seconds
            while time.perf_counter() < deadline:
                for proc in procs.values():
                    proc.read_some(0)
                time.sleep(0.2)
            window = time.perf_counter() - began
            after = {name: (ptyterm.cpu_ns(p.pid), ptyterm.context_switches(p.pid)) for name, p in procs.items()}
            perf_results = {name: perf_figures(p, args.seconds + 10) for name, p in perf.items()}
            written = {name: len(p.output) for name, p in procs.items()}
        finally:
            for proc in procs.values():
                proc.close()

    print(f"idle at the prompt for {window:.1f} s")
    print(f"{'program':<14}{'wake-ups/s':>12}{'CPU % of a core':>17}{'perf task-clock ms':>20}"
          f"{'perf switches/s':>17}")
    shares = {}
    for name in procs:
        cpu = (after[name][0] - before[name][0]) / 1e9
        wakeups = (after[name][1][0] - before[name][1][0]) / window
        shares[name] = cpu / window * 100
        pf = perf_results[name]
        clock = f"{pf['task-clock']:.2f}" if "task-clock" in pf else "n/a"
        switches = f"{pf['context-switches'] / args.seconds:.1f}" if "context-switches" in pf else "n/a"
        print(f"{name:<14}{wakeups:>12.1f}{shares[name]:>17.4f}{clock:>20}{switches:>17}")
    met = shares["mammoth-hunt"] < 0.1
    print(f"target under 0.1% of a core: {shares['mammoth-hunt']:.4f}% {ptyterm.verdict(met)} "
          f"(the 25 ms poll loop alone: {shares['poll floor']:.4f}%)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
