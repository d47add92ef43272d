"""A test terminal of our own: runs the program on a pseudo-terminal of a chosen size, answers its queries as a chosen
kind of terminal would, keeps every byte it writes, shows them on a screen of cells, and notes every byte or sequence
that is not one of the few the terminal layer may send."""

import fcntl
import os
import re
import select
import shlex
import signal
import struct
import subprocess
import sys
import termios
import threading
import time

from harness import DEADLINE, POLL, binary, poll, wait_for_file

CSI = b"\x1b["

# How the terminal answers the program's queries.
KITTY = "kitty"      # keyboard-protocol flags query (with a flag stack), device attributes, cursor position
DA1_ONLY = "da1"     # device attributes and cursor position only, as xterm, VTE and tmux do
SILENT = "silent"    # never answers anything

# Every control sequence the terminal layer may send, as (private marker, parameter pattern, final byte).
ALLOWED_SEQUENCES = [
    ("", r"(\d*)(;\d*)?", "H"),   # cursor position
    ("", r"\d*", "C"),            # cursor forward
    ("", r"\d*", "D"),            # cursor back
    ("", r"[012]?", "K"),         # erase in line
    ("", r"[012]?", "J"),         # erase in display
    ("?", r"25", "l"),            # hide the cursor
    ("?", r"25", "h"),            # show the cursor
    ("?", r"", "u"),              # keyboard-protocol flags query
    (">", r"\d+", "u"),           # push keyboard-protocol flags
    ("<", r"\d*", "u"),           # pop keyboard-protocol flags
    ("", r"0?", "c"),             # device attributes query
    ("", r"6", "n"),              # cursor position query
]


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


class Screen:
    """The cells a terminal shows for what the program wrote, with the cursor, the keyboard-protocol flag stack and
    every byte or sequence that the terminal layer should never send."""

    def __init__(self, width, height, utf8):
        self.width = width
        self.height = height
        self.utf8 = utf8
        self.cells = [[" "] * width for _ in range(height)]
        self.x = 0
        self.y = 0
        self.pending_wrap = False
        self.cursor_visible = True
        self.bells = 0
        self.scrolled = 0
        self.kitty_stack = []
        self.sequences = []       # every control sequence met, in order, as bytes
        self.violations = []
        self._state = "ground"
        self._sequence = bytearray()
        self._utf8_left = 0
        self._utf8_value = 0
        self._offset = 0

    # --- What the screen shows ---

    def rows(self):
        """The rows as text, trailing blanks dropped (a no-break space stays)."""
        return ["".join(row).rstrip(" ") for row in self.cells]

    def cursor(self):
        """The cursor as (x, y), both from 0."""
        return (self.x, self.y)

    def kitty_flags(self):
        """The keyboard-protocol flags in force: the top of the stack, 0 when it is empty."""
        return self.kitty_stack[-1] if self.kitty_stack else 0

    def dump(self):
        """The cells, the cursor and the flag stack, for failure messages."""
        lines = [f"{i:3} |{''.join(row)}|" for i, row in enumerate(self.cells)]
        lines.append(f"cursor (x, y) = {self.cursor()}, visible = {self.cursor_visible}, "
                     f"keyboard flags = {self.kitty_stack}")
        return "\n".join(lines)

    # --- Taking the program's bytes ---

    def feed(self, data, reply):
        """Acts on the bytes; reply(kind, sequence) is called for each query so that the terminal can answer."""
        for byte in data:
            self._byte(byte, reply)
            self._offset += 1

    def _violation(self, what):
        """Notes a byte or sequence the terminal layer must never send."""
        self.violations.append(f"at byte {self._offset}: {what}")

    def _byte(self, b, reply):
        """Takes one byte: text, a control byte, or part of a sequence or UTF-8 character."""
        if self._state == "esc":
            if b == 0x5B:
                self._state = "csi"
                self._sequence = bytearray(CSI)
            else:
                self._violation(f"ESC followed by {b:#04x}")
                self._state = "ground"
            return
        if self._state == "csi":
            self._sequence.append(b)
            if 0x40 <= b <= 0x7E:
                self._state = "ground"
                self._csi(bytes(self._sequence), reply)
            elif not 0x20 <= b <= 0x3F:
                self._violation(f"byte {b:#04x} inside {bytes(self._sequence)!r}")
                self._state = "ground"
            return
        if self._utf8_left:
            if 0x80 <= b <= 0xBF:
                self._utf8_value = (self._utf8_value << 6) | (b & 0x3F)
                self._utf8_left -= 1
                if self._utf8_left == 0:
                    self._character(self._utf8_value)
                return
            self._violation(f"UTF-8 character cut short by {b:#04x}")
            self._utf8_left = 0
        if b == 0x1B:
            self._state = "esc"
        elif b == 0x0D:
            self.x = 0
            self.pending_wrap = False
        elif b == 0x0A:
            self._line_feed()
        elif b == 0x08:
            self.x = max(0, self.x - 1)
            self.pending_wrap = False
        elif b == 0x07:
            self.bells += 1
        elif b < 0x20 or b == 0x7F:
            self._violation(f"control byte {b:#04x}")
        elif b < 0x80:
            self._character(b)
        elif not self.utf8:
            self._violation(f"byte {b:#04x} to a terminal that does not take UTF-8")
        elif 0xC2 <= b <= 0xDF:
            self._utf8_left, self._utf8_value = 1, b & 0x1F
        elif 0xE0 <= b <= 0xEF:
            self._utf8_left, self._utf8_value = 2, b & 0x0F
        elif 0xF0 <= b <= 0xF4:
            self._utf8_left, self._utf8_value = 3, b & 0x07
        else:
            self._violation(f"byte {b:#04x} that starts no UTF-8 character")

    def _character(self, code_point):
        """Shows a character at the cursor, wrapping first when a wrap is pending."""
        if 0x80 <= code_point <= 0x9F:
            self._violation(f"C1 control U+{code_point:04X}")
            return
        if self.pending_wrap:
            self.x = 0
            self._line_feed()
        self.cells[self.y][self.x] = chr(code_point)
        if self.x == self.width - 1:
            self.pending_wrap = True
        else:
            self.x += 1

    def _line_feed(self):
        """One row down, scrolling the screen up on the bottom row."""
        self.pending_wrap = False
        if self.y < self.height - 1:
            self.y += 1
            return
        self.cells.pop(0)
        self.cells.append([" "] * self.width)
        self.scrolled += 1

    def _csi(self, sequence, reply):
        """Acts on a complete control sequence, or notes it when the layer may not send it."""
        self.sequences.append(sequence)
        text = sequence[2:].decode("latin-1")
        marker = text[0] if text[:1] in ("?", ">", "<", "=") else ""
        params, final = text[len(marker):-1], text[-1]
        if not any(marker == m and final == f and re.fullmatch(p, params) for m, p, f in ALLOWED_SEQUENCES):
            self._violation(f"sequence {sequence!r}")
            return
        numbers = [int(n) if n else 0 for n in params.split(";")] if params else []

        def number(i, default):
            return numbers[i] if len(numbers) > i and numbers[i] else default

        if final in "HCD":
            self.pending_wrap = False
            if final == "H":
                self.y = min(number(0, 1), self.height) - 1
                self.x = min(number(1, 1), self.width) - 1
            elif final == "C":
                self.x = min(self.width - 1, self.x + number(0, 1))
            else:
                self.x = max(0, self.x - number(0, 1))
        elif final == "K":
            mode = number(0, 0)
            row = self.cells[self.y]
            start, end = {0: (self.x, self.width), 1: (0, self.x + 1), 2: (0, self.width)}[mode]
            for i in range(start, end):
                row[i] = " "
        elif final == "J":
            mode = number(0, 0)
            cells = [(r, c) for r in range(self.height) for c in range(self.width)]
            here = self.y * self.width + self.x
            chosen = {0: cells[here:], 1: cells[:here + 1], 2: cells}[mode]
            for r, c in chosen:
                self.cells[r][c] = " "
        elif final in "lh":
            self.cursor_visible = final == "h"
        elif final == "u":
            if marker == ">":
                self.kitty_stack.append(number(0, 0))
            elif marker == "<":
                for _ in range(number(0, 1)):
                    if self.kitty_stack:
                        self.kitty_stack.pop()
            reply("flags" if marker == "?" else "push-pop", sequence)
        elif final == "c":
            reply("attributes", sequence)
        elif final == "n":
            reply("position", sequence)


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


class PtyTerminal:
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
                self.output += data
                self.screen.feed(data, self._reply)

    def _reply(self, kind, sequence):
        """Answers a query as this kind of terminal would."""
        answer = None
        if self.answers == KITTY and kind == "flags":
            answer = f"\x1b[?{self.screen.kitty_flags()}u".encode()
        elif self.answers in (KITTY, DA1_ONLY) and kind == "attributes":
            answer = b"\x1b[?62c"
        elif self.answers in (KITTY, DA1_ONLY) and kind == "position":
            answer = f"\x1b[{self.screen.y + 1};{self.screen.x + 1}R".encode()
        if answer is None:
            return
        self.replies.append(answer)
        if self.answer_delay:
            timer = threading.Timer(self.answer_delay, self._write_late, (answer,))
            timer.daemon = True
            timer.start()
        else:
            os.write(self.master, answer)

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

    def wait_for_screen(self, rows, cursor=None, what="the expected screen"):
        """Waits until the screen shows exactly these rows from the top (the rest blank), and the cursor if given."""
        expected = [r.rstrip(" ") for r in rows] + [""] * (self.screen.height - len(rows))

        def matches(t):
            return t.screen.rows() == expected and (cursor is None or t.screen.cursor() == cursor)
        try:
            self.wait_for(matches, what)
        except AssertionError as failure:
            shown = "\n".join(f"{i:3} |{row}|" for i, row in enumerate(expected))
            raise AssertionError(f"{failure}\nexpected:\n{shown}\ncursor {cursor}") from None

    def wait_for_keys(self):
        """Waits until the program reads keys itself (its first prompt)."""
        self.wait_for(lambda t: t.reading_keys(), "the program to take the keyboard")

    def wait_exit(self):
        """Waits for the process to end; gives its status as Popen does (-n after signal n)."""
        self.wait_for(lambda t: t.process.poll() is not None, "the program to end")
        # Everything it wrote is in the terminal by now; wait until the screen has taken all of it.
        self.wait_for(lambda t: t._unread_output() == 0, "the program's last output")
        return self.process.returncode

    def _unread_output(self):
        count = fcntl.ioctl(self.master, termios.FIONREAD, struct.pack("i", 0))
        return struct.unpack("i", count)[0]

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


class ShellScript:
    """The program run by sh in a tmux pane with any redirection, between two records of the terminal's modes.

    The shell notes its own process id and the program's, records `$?` and `stty -g`, then waits without writing,
    so that the last screen stays as the program left it."""

    def __init__(self, terminal, redirect="", prelude=":", around="{program}; echo $? > {status}"):
        self.terminal = terminal
        q = shlex.quote
        program = f"sh -c 'echo $$ > {q(terminal.path('pid'))}; exec \"$0\" 2>&3 3>&-' {q(binary())}{redirect}"
        script = "\n".join([
            f"echo $$ > {q(terminal.path('shell'))}",
            "trap : INT QUIT",  # the shell outlives the keys that end the program
            "exec 3>&2 2>/dev/null",
            f"stty -g > {q(terminal.path('before'))}",
            prelude,
            around.format(program=program, status=q(terminal.path('status'))),
            f"stty -g > {q(terminal.path('after'))}",
            "exec sleep 3600",
        ])
        with open(terminal.path("run.sh"), "w") as f:
            f.write(script + "\n")
        terminal.start(f"sh {q(terminal.path('run.sh'))}")

    def pid(self):
        """The program's process id."""
        return int(wait_for_file(self.terminal.path("pid"), "the program's process id"))

    def shell_pid(self):
        """The shell's process id (also the sleep's, which the shell becomes)."""
        return int(wait_for_file(self.terminal.path("shell"), "the shell's process id"))

    def status(self):
        """Waits for the program to end and gives `$?` for it (128 + n after signal n)."""
        return int(wait_for_file(self.terminal.path("status"), "the program's exit status"))

    def modes(self):
        """The terminal's modes right now, read on the slave side."""
        """The terminal modes before and after the program, once the shell has recorded both."""
        after = wait_for_file(self.terminal.path("after"), "the shell to record the modes after the program")
        return wait_for_file(self.terminal.path("before")).strip(), after.strip()

    def end(self):
        """Ends the shell (and the sleep it became) by its id, if it is still there."""
        try:
            os.kill(self.shell_pid(), signal.SIGKILL)
        except (ProcessLookupError, AssertionError):
            pass


def pane_tty_modes(terminal):
    """The pane's terminal modes right now (stty -g on the pane's tty)."""
    tty = terminal.tmux("display-message", "-p", "-t", "t", "#{pane_tty}").strip()
    return subprocess.run(["stty", "-F", tty, "-g"], capture_output=True, text=True, check=True).stdout.strip()


def wait_gone(pid, what):
    """Waits until the process has ended."""
    poll(lambda: process_gone(pid), bool, what)
