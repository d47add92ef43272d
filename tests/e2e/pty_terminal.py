"""A test terminal of our own: runs the program on a pseudo-terminal of a chosen size, answers its queries as a chosen
kind of terminal would, keeps every byte it writes, shows them on a screen of cells, and notes every byte or sequence
that is not one of the few the terminal layer may send."""

import fcntl
import os
import queue
import select
import signal
import struct
import subprocess
import sys
import termios
import threading
import time

from harness import DEADLINE, POLL, ScreenWaits, binary, poll, wait_for_file
from vt_screen import Screen

# How the terminal answers the program's queries.
KITTY = "kitty"      # keyboard-protocol flags query (with a flag stack) and device attributes
DA1_ONLY = "da1"     # device attributes only, as xterm, VTE and tmux do

# Written to the slave side after the program has ended; never shown, never kept in the output.
DRAIN_MARK = b"\x1b_pty-terminal-drained\x1b\\"
SILENT = "silent"    # never answers anything


def kitty_key(code, mods=1, event=1, text=None):
    """A kitty keyboard-protocol key event: CSI code ; mods[:event] ; text u, in kitty's shortest form."""
    field = "" if mods == 1 and event == 1 else str(mods)
    if event != 1:
        field += f":{event}"
    out = f"\x1b[{code}"
    if field or text is not None:
        out += f";{field}"
    if text is not None:
        out += f";{text}"
    return (out + "u").encode()


def kitty_text(text):
    """Typing text on a kitty terminal with flags 27: a press (with its text) and a release for each character."""
    out = b""
    for ch in text:
        code = ord(ch.lower()) if ch.isascii() and ch.isalpha() else ord(ch)
        mods = 2 if ch.isascii() and ch.isupper() else 1
        out += kitty_key(code, mods, text=ord(ch)) + kitty_key(code, mods, event=3)
    return out


def _launcher():
    """The start of the child on the pseudo-terminal: make it the controlling terminal, no core files, then exec."""
    return ("import fcntl, os, resource, sys, termios\n"
            "fcntl.ioctl(0, termios.TIOCSCTTY, 0)\n"
            "resource.setrlimit(resource.RLIMIT_CORE, (0, 0))\n"
            "os.execvp(sys.argv[1], sys.argv[1:])\n")


def program_environment(term="xterm-256color", locale="C.UTF-8", extra=None):
    """The environment for the program: the caller's, with TERM (None: unset) and the locale chosen."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k not in ("LANG", "LANGUAGE", "TERM")}
    if term is not None:
        env["TERM"] = term
    env["LC_ALL"] = locale
    env.update(extra or {})
    return env


class PtyTerminal(ScreenWaits):
    """The program (or a shell command around it) on a pseudo-terminal that this test drives.

    The terminal answers queries as `answers` says, keeps the program's output, and keeps its own end of the slave
    side open, so the terminal's modes can be read at any time (tcgetattr on the slave)."""

    def __init__(self, width=80, height=25, answers=DA1_ONLY, term="xterm-256color", locale="C.UTF-8",
                 window_size=None, command=None, utf8=None, memory_limit_mb=None, answer_delay=0.0):
        self.answers = answers
        self.answer_delay = answer_delay
        self.memory_limit_mb = memory_limit_mb
        self.master, self.slave = os.openpty()
        rows, cols = window_size if window_size is not None else (height, width)
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        self.initial_modes = termios.tcgetattr(self.slave)
        self.screen = Screen(width, height, utf8 if utf8 is not None else locale.lower().endswith(("utf-8", "utf8")))
        self.output = bytearray()
        self.replies = []
        self.late_answers_sent = 0
        self.late_answers = queue.SimpleQueue()  # (when, bytes) of answers still to send, in order
        self.late_sender = None
        self.draining = False  # the drain mark has been or is being written
        self.drained = False   # ... and has been read back
        self.lock = threading.Lock()
        self.closing = False
        argv = command if command is not None else [binary()]
        self.process = subprocess.Popen([sys.executable, "-c", _launcher(), *argv],
                                        stdin=self.slave, stdout=self.slave, stderr=self.slave,
                                        env=program_environment(term, locale), start_new_session=True,
                                        close_fds=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    # --- The terminal's side ---

    def _read(self):
        """The reader thread: takes everything the program writes and shows it on the screen."""
        held = b""  # the end of a read that may be the start of the drain mark
        while not self.closing:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                continue
            # Read under the lock: whoever holds it and finds nothing unread has seen every byte written so far.
            with self.lock:
                try:
                    data = os.read(self.master, 65536)
                except OSError:
                    return
                if not data:
                    return
                data, held = self._take_drain_mark(held + data)
                self.output += data
                self.screen.feed(data, self._reply)

    def _take_drain_mark(self, data):
        """Cuts the drain mark out of the bytes read; gives the bytes to show and those to hold for the next read."""
        if not self.draining:
            return data, b""
        at = data.find(DRAIN_MARK)
        if at >= 0:
            self.drained = True
            return data[:at] + data[at + len(DRAIN_MARK):], b""
        for keep in range(min(len(data), len(DRAIN_MARK) - 1), 0, -1):
            if DRAIN_MARK.startswith(data[-keep:]):
                return data[:-keep], data[-keep:]
        return data, b""

    def _reply(self, kind, sequence):
        """Answers a query as this kind of terminal would."""
        answer = None
        if self.answers == KITTY and kind == "flags":
            answer = f"\x1b[?{self.screen.kitty_flags()}u".encode()
        elif self.answers in (KITTY, DA1_ONLY) and kind == "attributes":
            answer = b"\x1b[?62c"
        if answer is None:
            return
        self.replies.append(answer)
        if self.answer_delay:
            # One sender for all late answers, so that they leave in the order they were made, as a terminal's do.
            self.late_answers.put((time.monotonic() + self.answer_delay, answer))
            if self.late_sender is None:
                self.late_sender = threading.Thread(target=self._send_late_answers, daemon=True)
                self.late_sender.start()
        else:
            os.write(self.master, answer)

    def _send_late_answers(self):
        """Sends each late answer at its time, in order, until the terminal is closed."""
        while not self.closing:
            due, answer = self.late_answers.get()
            time.sleep(max(0.0, due - time.monotonic()))
            self._write_late(answer)

    def _write_late(self, answer):
        """An answer sent after the terminal's delay, unless the terminal has been closed meanwhile."""
        with self.lock:
            if not self.closing:
                os.write(self.master, answer)
                self.late_answers_sent += 1

    # --- Driving it ---

    def send(self, data):
        """Types bytes, as a terminal sends them for keys."""
        if isinstance(data, str):
            data = data.encode()
        os.write(self.master, data)

    def modes(self):
        """The terminal's modes right now, read on the slave side."""
        return termios.tcgetattr(self.slave)

    def unread_input(self):
        """How many bytes wait in the terminal's input for whoever reads it next (the shell, after the program)."""
        count = fcntl.ioctl(self.slave, termios.FIONREAD, struct.pack("i", 0))
        return struct.unpack("i", count)[0]

    def reading_keys(self):
        """True once the program has set its own modes for reading keys (no canonical input, no echo)."""
        lflag = self.modes()[3]
        return not lflag & termios.ICANON and not lflag & termios.ECHO

    def snapshot(self):
        """The output so far, the rows and the cursor, taken together."""
        with self.lock:
            return bytes(self.output), self.screen.rows(), self.screen.cursor()

    def dump(self):
        """The screen, the last bytes written and the exit status, for failure messages."""
        with self.lock:
            tail = bytes(self.output[-600:])
            return f"{self.screen.dump()}\nlast bytes written: {tail!r}\nexit status: {self.process.poll()!r}"

    def check_memory(self):
        """With a memory limit set: ends the program and fails once it holds more memory than that."""
        if self.memory_limit_mb is None or self.process.poll() is not None:
            return
        done = subprocess.run(["ps", "-o", "rss=", "-p", str(self.process.pid)], capture_output=True, text=True)
        size_mb = int(done.stdout.strip() or 0) // 1024
        if size_mb > self.memory_limit_mb:
            os.kill(self.process.pid, signal.SIGKILL)
            raise AssertionError(f"the program grew to {size_mb} MB (limit {self.memory_limit_mb} MB)")

    def wait_for(self, condition, what):
        """Polls until condition(self) holds; fails with the whole screen and the last output at the deadline."""
        end = time.monotonic() + DEADLINE
        while True:
            with self.lock:
                held = condition(self)
            if held:
                return
            self.check_memory()
            if time.monotonic() > end:
                raise AssertionError(f"timed out waiting for {what}; the terminal:\n{self.dump()}")
            time.sleep(POLL)

    @property
    def height(self):
        """The screen's rows."""
        return self.screen.height

    @staticmethod
    def rows_and_cursor(terminal):
        """The rows and the cursor of the screen (for ScreenWaits)."""
        return terminal.screen.rows(), terminal.screen.cursor()

    def wait_for_keys(self):
        """Waits until the program reads keys itself (its first prompt)."""
        self.wait_for(lambda t: t.reading_keys(), "the program to take the keyboard")

    def wait_exit(self):
        """Waits for the process to end; gives its status as Popen does (-n after signal n)."""
        self.wait_for(lambda t: t.process.poll() is not None, "the program to end")
        # Bytes written to the slave reach the master's side a moment later (the kernel hands them over on a work
        # queue), so an empty master just after the end proves nothing. A mark written behind the program's last
        # bytes arrives after all of them.
        with self.lock:
            self.draining = True
        os.write(self.slave, DRAIN_MARK)
        self.wait_for(lambda t: t.drained, "the program's last output")
        return self.process.returncode

    def close(self):
        """Ends the program by its id if it is still running, and frees the terminal."""
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGKILL)
            self.process.wait()
        with self.lock:
            self.closing = True
        self.reader.join()
        os.close(self.master)
        os.close(self.slave)


def process_state(pid):
    """The process's state letter as ps shows it (R, S, T, Z ...), or None when there is no such process."""
    done = subprocess.run(["ps", "-o", "stat=", "-p", str(pid)], capture_output=True, text=True)
    state = done.stdout.strip()
    return state[0] if state else None


def process_gone(pid):
    """True when the process has ended (a zombie that nobody has reaped yet counts as ended)."""
    return process_state(pid) in (None, "Z")


def children(pid):
    """The process ids whose parent is pid."""
    done = subprocess.run(["ps", "-o", "pid=", "--ppid", str(pid)], capture_output=True, text=True)
    return [int(p) for p in done.stdout.split()]


def pane_tty_modes(terminal):
    """The pane's terminal modes right now (stty -g on the pane's tty)."""
    tty = terminal.tmux("display-message", "-p", "-t", "t", "#{pane_tty}").strip()
    return subprocess.run(["stty", "-F", tty, "-g"], capture_output=True, text=True, check=True).stdout.strip()


def wait_gone(pid, what):
    """Waits until the process has ended."""
    poll(lambda: process_gone(pid), bool, what)
