#!/usr/bin/env python3
"""Soak: types a million keys (or --keys N) into mammoth-hunt through a pseudo-terminal and checks, on a terminal
emulator's copy of the screen, that every key had its effect. Three kinds of round, chosen at random:

- edits: letters with Left, Right, Home, End, Backspace and Delete at the menu prompt, written at once (fewer than
  511 keys, so none may be lost), checked against a model of the line and its cursor, then Enter;
- answers: a trip through the supply cave and back, typed ahead in one write ("1", "2", "7", each with Enter),
  checked on the menu that lists the digging stick bought, then "3" and Enter to start over;
- bursts of more than 511 keys that reach the program all at once: it is stopped (SIGSTOP), the burst is written
  and left waiting in the terminal, and it is continued (SIGCONT). The keyboard keeps the newest 511 codes, so the
  surviving keys are known exactly: either a line of letters, or an answer "1" whose cave screen is drawn while the
  rest of the burst waits to become the cave prompt's line.

Reports keys lost beyond the 511-code limit (must be 0), failed checks, resident memory at the first prompt, after
warm-up and at the end (must not grow), and CPU time per key."""

import argparse
import os
import random
import signal
import sys
import time

import ptyterm
import screens  # the tests' own (tests/e2e, on the path through ptyterm)

KEY_LIMIT = 511
MENU = screens.menu()[:-1]  # its rows above the prompt's
MENU_PROMPT_ROW = len(MENU)
CAVE_TITLE = screens.cave()[0]
CAVE_PROMPT_ROW = len(screens.cave()) - 1
PROMPT_COLUMN = len(screens.PROMPT)
MAX_EDIT_LINE = 70  # letters on the prompt row, so the edited line never wraps

LEFT, RIGHT, HOME, END, DELETE, BACKSPACE, ENTER = b"\x1b[D", b"\x1b[C", b"\x1b[H", b"\x1b[F", b"\x1b[3~", b"\x7f", b"\r"
LETTERS = b"abcdefghijklmnopqrstuvwxyz"
CHECK_TIMEOUT_S = 10.0


class Soak:
    def __init__(self, binary, rng):
        self.binary = binary
        self.rng = rng
        self.keys = 0
        self.lost = 0
        self.failures = []
        self.restarts = 0
        self.bursts = 0
        self.burst_keys = 0
        self.start()

    def start(self):
        self.screen = ptyterm.Screen()
        self.proc = ptyterm.PtyProcess([self.binary], screen=self.screen)
        if not self.proc.wait_for_prompt(timeout=CHECK_TIMEOUT_S):
            raise RuntimeError("no first prompt")
        if not self.wait_menu(""):
            raise RuntimeError("the first menu is not as expected")
        self.proc.drain(quiet=0.05)

    def restart(self, why):
        self.failures.append(why)
        self.proc.close()
        self.restarts += 1
        self.start()

    # --- Reading the screen ---------------------------------------------------------------------------------------

    def prompt_line(self, row, length):
        """`length` cells from the prompt's first input cell on, read along the rows."""
        cells = "".join("".join(self.screen.cells[r]) for r in range(row, self.screen.height))
        return cells[PROMPT_COLUMN:PROMPT_COLUMN + length]

    def menu_shows(self, line, pos, holdings=screens.DATA["nothing held"]):
        s = self.screen
        if s.rows()[:MENU_PROMPT_ROW] != MENU[:2] + [holdings] + MENU[3:]:
            return False
        row = s.text(MENU_PROMPT_ROW)
        return row == ("? " + line).rstrip() and s.cursor() == (PROMPT_COLUMN + pos, MENU_PROMPT_ROW)

    def wait_menu(self, line, pos=None, holdings=screens.DATA["nothing held"]):
        pos = len(line) if pos is None else pos
        return self.proc.read_until(lambda p: self.menu_shows(line, pos, holdings), CHECK_TIMEOUT_S)

    def long_line_shows(self, row, expected, title_row_text):
        s = self.screen
        if s.text(0) != title_row_text or s.text(row)[:1] != "?":
            return False
        end = PROMPT_COLUMN + len(expected)
        return self.prompt_line(row, len(expected)) == expected and \
            s.cursor() == (end % s.width, row + end // s.width)

    def send(self, keys, count):
        self.proc.write(keys)
        self.keys += count

    # --- Rounds ---------------------------------------------------------------------------------------------------

    def edit_round(self):
        """Random edits at the menu prompt, checked against the model, then Enter."""
        line, pos = [], 0
        keys = bytearray()
        count = self.rng.randint(10, 60)
        for _ in range(count):
            choice = self.rng.random()
            if choice < 0.55 and len(line) < MAX_EDIT_LINE:
                letter = self.rng.choice(LETTERS)
                line.insert(pos, letter)
                pos += 1
                keys += bytes([letter])
            elif choice < 0.65:
                pos = max(0, pos - 1)
                keys += LEFT
            elif choice < 0.72:
                pos = min(len(line), pos + 1)
                keys += RIGHT
            elif choice < 0.76:
                pos = 0
                keys += HOME
            elif choice < 0.80:
                pos = len(line)
                keys += END
            elif choice < 0.90:
                if pos > 0:
                    pos -= 1
                    del line[pos]
                keys += BACKSPACE
            elif pos < len(line):  # Delete at the end would sound the bell: not typed
                del line[pos]
                keys += DELETE
            else:
                keys += LEFT
                pos = max(0, pos - 1)
        self.send(bytes(keys), count)
        text = bytes(line).decode()
        if not self.wait_menu(text, pos):
            self.restart(f"edit round: expected line {text!r} cursor {pos}, saw {self.screen.text(MENU_PROMPT_ROW)!r}")
            return
        self.send(ENTER, 1)
        if not self.wait_menu(""):
            self.restart("edit round: no menu after Enter")

    def answers_round(self):
        """Through the supply cave and back, typed ahead: buy the digging stick and leave (the menu lists it), then
        start over (the menu lists nothing)."""
        self.send(b"1\r2\r7\r", 6)
        if not self.wait_menu("", holdings=screens.ITEMS[screens.DIGGING_STICK - 1]):
            self.restart("answers round: the menu does not list the digging stick")
            return
        self.send(b"3\r", 2)
        if not self.wait_menu(""):
            self.restart("answers round: not back at an empty menu")

    def stopped_write(self, keys):
        """Writes keys while the program is stopped, so that they reach it all at once when it continues."""
        os.kill(self.proc.pid, signal.SIGSTOP)
        try:
            # The signal stops the program a moment after kill returns; until then it may still read.
            os.waitpid(self.proc.pid, os.WUNTRACED)
            # Bytes the program has not read yet (a terminal answer) stay ahead of the burst.
            before = self.proc.input_waiting()
            self.proc.write(keys)
            deadline = time.perf_counter() + CHECK_TIMEOUT_S
            while self.proc.input_waiting() < before + len(keys) and time.perf_counter() < deadline:
                time.sleep(0.001)
            waiting = self.proc.input_waiting() - before
        finally:
            os.kill(self.proc.pid, signal.SIGCONT)
        return waiting == len(keys)

    def burst_round(self):
        """More than 511 letters at once at the menu prompt: the newest 511 make the line."""
        size = self.rng.randint(KEY_LIMIT + 1, 1500)
        burst = bytes(self.rng.choice(LETTERS) for _ in range(size))
        if not self.stopped_write(burst):
            self.restart("burst round: the burst did not wait whole in the terminal")
            return
        self.keys += size
        self.bursts += 1
        self.burst_keys += size
        expected = burst[-KEY_LIMIT:].decode()
        if not self.proc.read_until(lambda p: self.long_line_shows(MENU_PROMPT_ROW, expected, ""), CHECK_TIMEOUT_S):
            self.count_lost(MENU_PROMPT_ROW, expected)
            self.restart(f"burst round of {size}: the line is not the newest {KEY_LIMIT} keys")
            return
        self.send(ENTER, 1)
        if not self.wait_menu(""):
            self.restart("burst round: no menu after Enter")

    def burst_during_screen_round(self):
        """A burst whose newest 511 codes are the answer 1 and Enter and 509 letters: the cave screen is drawn while
        the letters wait, and they become the cave prompt's line."""
        size = self.rng.randint(KEY_LIMIT + 1, 1500)
        rest = KEY_LIMIT - 2
        burst = bytes(self.rng.choice(LETTERS) for _ in range(size - KEY_LIMIT)) + b"1\r" + \
            bytes(self.rng.choice(LETTERS) for _ in range(rest))
        if not self.stopped_write(burst):
            self.restart("screen burst round: the burst did not wait whole in the terminal")
            return
        self.keys += size
        self.bursts += 1
        self.burst_keys += size
        expected = burst[-rest:].decode()
        if not self.proc.read_until(lambda p: self.long_line_shows(CAVE_PROMPT_ROW, expected, CAVE_TITLE),
                                    CHECK_TIMEOUT_S):
            self.count_lost(CAVE_PROMPT_ROW, expected)
            self.restart(f"screen burst round of {size}: the cave line is not the newest {rest} keys")
            return
        # The letters answer 0: the cave again; then 7 leaves it.
        self.send(b"\r7\r", 3)
        if not self.wait_menu(""):
            self.restart("screen burst round: not back at the menu")

    def count_lost(self, row, expected):
        """Keys missing from a checked line: those of the expected line that the screen does not show."""
        shown = self.prompt_line(row, len(expected) + 1).rstrip()
        matched = 0
        while matched < len(expected) and matched < len(shown) and shown[-1 - matched] == expected[-1 - matched]:
            matched += 1
        self.lost += len(expected) - matched


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ptyterm.build_dir_argument(parser)
    parser.add_argument("--keys", type=int, default=1_000_000, help="keys to type (default 1,000,000)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--max-seconds", type=float, default=1800, help="stop early after this long")
    args = parser.parse_args()

    soak = Soak(ptyterm.game_binary(args.build), random.Random(args.seed))
    began = time.perf_counter()
    rss_start = ptyterm.rss_parts_kib(soak.proc.pid)
    cpu_start = ptyterm.cpu_ns(soak.proc.pid)
    rss_warm = None
    warm_keys = max(1, args.keys // 10)
    checkpoints = []  # VmRSS at each tenth of the keys
    rounds = [(0.95, soak.edit_round), (0.98, soak.answers_round), (0.99, soak.burst_round),
              (1.0, soak.burst_during_screen_round)]
    try:
        # The first rounds include both kinds of burst, so that the warm-up has seen the longest lines.
        soak.burst_round()
        soak.burst_during_screen_round()
        while soak.keys < args.keys:
            if time.perf_counter() - began > args.max_seconds:
                soak.failures.append(f"stopped at the time limit after {soak.keys} keys")
                break
            pick = soak.rng.random()
            for edge, round_function in rounds:
                if pick < edge:
                    round_function()
                    break
            if soak.keys >= (len(checkpoints) + 1) * warm_keys and soak.restarts == 0:
                checkpoints.append(ptyterm.rss_kib(soak.proc.pid))
                if rss_warm is None:
                    rss_warm = ptyterm.rss_parts_kib(soak.proc.pid)
        rss_end = ptyterm.rss_parts_kib(soak.proc.pid)
        cpu = ptyterm.cpu_ns(soak.proc.pid) - cpu_start
    finally:
        soak.proc.close()
    elapsed = time.perf_counter() - began
    rss_warm = rss_warm if rss_warm is not None else rss_start

    print(f"soak: {soak.keys} keys in {elapsed:.1f} s, {soak.bursts} bursts of more than {KEY_LIMIT} keys "
          f"({soak.burst_keys} keys, {soak.bursts and soak.burst_keys // soak.bursts} on average)")
    print(f"keys lost beyond the {KEY_LIMIT}-code limit: {soak.lost}   target 0: {ptyterm.verdict(soak.lost == 0)}")
    print(f"failed checks: {len(soak.failures)} (restarts {soak.restarts})   target 0: "
          f"{ptyterm.verdict(not soak.failures)}")
    for failure in soak.failures[:10]:
        print(f"  {failure}")
    grew = rss_end["VmRSS"] > rss_warm["VmRSS"]
    if soak.restarts:
        print("VmRSS and CPU time: not comparable, the program was restarted after a failed check")
    else:
        def shown(parts):
            return f"{parts['VmRSS']} (anon {parts['RssAnon']}, file {parts['RssFile']})"
        print(f"VmRSS KiB: first prompt {shown(rss_start)}, after warm-up ({warm_keys} keys) {shown(rss_warm)}, "
              f"end {shown(rss_end)}   target no growth after warm-up: {ptyterm.verdict(not grew)}")
        print(f"VmRSS KiB at each tenth of the keys: {' '.join(str(k) for k in checkpoints)}")
        print(f"CPU time per key: {cpu / max(1, soak.keys) / 1000:.2f} us (mammoth-hunt only; keys typed in rounds, "
              f"idle polls between rounds included)")
    return 0 if soak.lost == 0 and not soak.failures else 1


if __name__ == "__main__":
    sys.exit(main())
