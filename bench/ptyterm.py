"""Shared pieces of the whole-process benchmarks: a program run in a pseudo-terminal of a fixed size, a small
terminal emulator that keeps the screen those bytes draw, and readings of a process's memory and CPU time."""

import fcntl
import os
import re
import select
import signal
import struct
import termios
import time

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
REPO_DIR = os.path.dirname(BENCH_DIR)

COLUMNS = 80
ROWS = 25

# What the terminal answers to a device-attributes query (the answer tmux gives); the keyboard-protocol query gets
# no answer, as from a terminal without that protocol.
DEVICE_ATTRIBUTES_QUERY = b"\x1b[c"
DEVICE_ATTRIBUTES_ANSWER = b"\x1b[?1;2c"

# The prompt as it reaches the terminal: "?" then a blank, or a cursor step over a blank cell.
PROMPT_AT_END = re.compile(rb"\?(?: |\x1b\[C)$")


def build_dir_argument(parser):
    """Adds the --build option: the CMake build directory that holds mammoth-hunt and bench/ floors."""
    parser.add_argument("--build", default=os.environ.get("MH_BENCH_BUILD", os.path.join(REPO_DIR, "build-bench")),
                        help="CMake build directory (default: build-bench beside bench/)")


def game_binary(build):
    return os.path.join(build, "mammoth-hunt")


def floor_binary(build, name):
    return os.path.join(build, "bench", name)


def readline_argv():
    """GNU readline reading one line, the peer the line editor is measured against."""
    return ["bash", "--norc", "--noprofile", "-c", "read -e x"]


def terminal_env(home=None):
    """The environment every measured program gets: an xterm-like terminal, the C.UTF-8 locale."""
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "TERM": "xterm-256color",
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
    }
    if home is not None:
        env["HOME"] = home
    return env


class PtyProcess:
    """A program on the slave side of a fresh pseudo-terminal (80x25, its controlling terminal); this side is the
    terminal. Answers device-attributes queries; keeps every byte read in `output`."""

    def __init__(self, argv, env=None, columns=COLUMNS, rows=ROWS, answer_queries=True, screen=None):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.answer_queries = answer_queries
        self.screen = screen
        self.output = bytearray()
        self.closed = False
        self.status = None
        self.started = time.perf_counter()
        self.pid = os.fork()
        if self.pid == 0:
            try:
                os.setsid()
                fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(self.slave, fd)
                os.close(self.master)
                if self.slave > 2:
                    os.close(self.slave)
                os.execvpe(argv[0], argv, env if env is not None else terminal_env())
            finally:
                os._exit(127)
        os.set_blocking(self.master, False)
        self._query_tail = b""

    # --- Reading -------------------------------------------------------------------------------------------------

    def _take(self, data):
        self.output += data
        if self.screen is not None:
            self.screen.feed(data)
        if self.answer_queries:
            seen = self._query_tail + data
            count = seen.count(DEVICE_ATTRIBUTES_QUERY)
            for _ in range(count):
                self.write(DEVICE_ATTRIBUTES_ANSWER)
            self._query_tail = seen[-(len(DEVICE_ATTRIBUTES_QUERY) - 1):]

    def read_some(self, timeout):
        """Reads what arrives within timeout seconds (returns at the first bytes); b'' when nothing came."""
        if self.closed:
            return b""
        ready, _, _ = select.select([self.master], [], [], max(0.0, timeout))
        if not ready:
            return b""
        try:
            data = os.read(self.master, 65536)
        except BlockingIOError:
            return b""
        except OSError:
            self.closed = True
            return b""
        if not data:
            self.closed = True
            return b""
        self._take(data)
        return data

    def read_until(self, predicate, timeout):
        """Reads until predicate(self) holds; False when the deadline passes first."""
        deadline = time.perf_counter() + timeout
        while not predicate(self):
            left = deadline - time.perf_counter()
            if left <= 0 or self.closed:
                return predicate(self)
            self.read_some(left)
        return True

    def drain(self, quiet=0.05, timeout=5.0):
        """Reads until nothing has come for `quiet` seconds (or the deadline)."""
        deadline = time.perf_counter() + timeout
        while time.perf_counter() < deadline:
            if not self.read_some(min(quiet, deadline - time.perf_counter())):
                return True
        return False

    def wait_for_prompt(self, timeout=5.0, since=0):
        return self.read_until(lambda p: PROMPT_AT_END.search(bytes(p.output[since:])) is not None, timeout)

    # --- Writing -------------------------------------------------------------------------------------------------

    def write(self, data):
        view = memoryview(data)
        deadline = time.perf_counter() + 10.0
        while view:
            try:
                written = os.write(self.master, view)
                view = view[written:]
            except BlockingIOError:
                if time.perf_counter() > deadline:
                    raise TimeoutError("the terminal takes no more input")
                # Output not read blocks the program, which stops reading its input: read while waiting.
                self.read_some(0.01)

    def input_waiting(self):
        """Bytes written to the terminal that the program has not read yet."""
        return struct.unpack("i", fcntl.ioctl(self.slave, termios.TIOCINQ, b"\0\0\0\0"))[0]

    # --- Ending ----------------------------------------------------------------------------------------------------

    def wait(self, timeout):
        """Waits for the program to end, reading its output meanwhile; its status, or None at the deadline."""
        deadline = time.perf_counter() + timeout
        while self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = status
                break
            if time.perf_counter() > deadline:
                return None
            self.read_some(0.01)
        return self.status

    def close(self):
        """Ends the program (by its own process id) if it still runs, and frees the terminal."""
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            try:
                os.kill(self.pid, signal.SIGCONT)
            except ProcessLookupError:
                pass
            _, self.status = os.waitpid(self.pid, 0)
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


# --- Process readings -------------------------------------------------------------------------------------------

def proc_status(pid):
    """The fields of /proc/PID/status as a dict of strings."""
    fields = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


def rss_kib(pid):
    return int(proc_status(pid)["VmRSS"].split()[0])


def rss_parts_kib(pid):
    """Resident memory split into anonymous, file-backed and shared-memory pages (KiB)."""
    fields = proc_status(pid)
    return {name: int(fields[name].split()[0]) for name in ("VmRSS", "RssAnon", "RssFile", "RssShmem")}


def cpu_ns(pid):
    """Time the process has run on a CPU, in nanoseconds (scheduler statistics; finer than clock ticks)."""
    with open(f"/proc/{pid}/schedstat") as stat:
        return int(stat.read().split()[0])


def context_switches(pid):
    fields = proc_status(pid)
    return int(fields["voluntary_ctxt_switches"]), int(fields["nonvoluntary_ctxt_switches"])


def percentile(values, fraction):
    """The value at the fraction (0..1) of the sorted values, by nearest rank."""
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    rank = max(0, min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1)))))
    return ordered[rank]


def median(values):
    ordered = sorted(values)
    n = len(ordered)
    if n == 0:
        return float("nan")
    return ordered[n // 2] if n % 2 else (ordered[n // 2 - 1] + ordered[n // 2]) / 2


def verdict(met):
    return "met" if met else "MISSED"


# --- Terminal emulator ------------------------------------------------------------------------------------------

class Screen:
    """The cells an xterm-like terminal shows for the bytes it is fed: printable text (UTF-8, one cell a character)
    with automatic margins and the pending-wrap rule, CR, LF, BS, TAB, cursor positioning and moves, erasing in line
    and display, scrolling up. Sequences without an effect on the cells are consumed and ignored."""

    CSI_SHAPE = re.compile(rb"\x1b\[([\x30-\x3f]*)([\x20-\x2f]*)([\x40-\x7e])")

    def __init__(self, columns=COLUMNS, rows=ROWS):
        self.columns = columns
        self.rows = rows
        self.cells = [[" "] * columns for _ in range(rows)]
        self.row = 0
        self.column = 0
        self.pending_wrap = False
        self.scrolled = 0  # rows that went off the top
        self.held = b""    # an unfinished sequence or character from the last feed

    def text(self, row):
        return "".join(self.cells[row]).rstrip()

    def lines(self):
        return [self.text(r) for r in range(self.rows)]

    def _scroll_up(self):
        self.cells.pop(0)
        self.cells.append([" "] * self.columns)
        self.scrolled += 1

    def _line_feed(self):
        if self.row == self.rows - 1:
            self._scroll_up()
        else:
            self.row += 1

    def _put(self, glyph):
        if self.pending_wrap:
            self.pending_wrap = False
            self.column = 0
            self._line_feed()
        self.cells[self.row][self.column] = glyph
        if self.column == self.columns - 1:
            self.pending_wrap = True
        else:
            self.column += 1

    def _csi(self, params, final):
        private = params.startswith(b"?") or params.startswith(b">") or params.startswith(b"<") \
            or params.startswith(b"=")
        numbers = []
        if not private:
            for part in params.split(b";"):
                try:
                    numbers.append(int(part) if part else 0)
                except ValueError:
                    numbers.append(0)
        first = numbers[0] if numbers else 0
        count = max(1, first)
        if private:
            return
        if final in b"HfABCDGd":
            self.pending_wrap = False
        if final in b"Hf":
            row = (numbers[0] if len(numbers) > 0 and numbers[0] else 1) - 1
            column = (numbers[1] if len(numbers) > 1 and numbers[1] else 1) - 1
            self.row = min(max(row, 0), self.rows - 1)
            self.column = min(max(column, 0), self.columns - 1)
        elif final == ord("A"):
            self.row = max(0, self.row - count)
        elif final == ord("B"):
            self.row = min(self.rows - 1, self.row + count)
        elif final == ord("C"):
            self.column = min(self.columns - 1, self.column + count)
        elif final == ord("D"):
            self.column = max(0, self.column - count)
        elif final == ord("G"):
            self.column = min(max(count - 1, 0), self.columns - 1)
        elif final == ord("d"):
            self.row = min(max(count - 1, 0), self.rows - 1)
        elif final == ord("K"):
            line = self.cells[self.row]
            if first == 0:
                span = range(self.column, self.columns)
            elif first == 1:
                span = range(0, self.column + 1)
            else:
                span = range(self.columns)
            for c in span:
                line[c] = " "
        elif final == ord("J"):
            if first == 0:
                for c in range(self.column, self.columns):
                    self.cells[self.row][c] = " "
                for r in range(self.row + 1, self.rows):
                    self.cells[r] = [" "] * self.columns
            elif first == 1:
                for r in range(self.row):
                    self.cells[r] = [" "] * self.columns
                for c in range(self.column + 1):
                    self.cells[self.row][c] = " "
            else:
                self.cells = [[" "] * self.columns for _ in range(self.rows)]
        elif final == ord("S"):
            for _ in range(count):
                self._scroll_up()

    def feed(self, data):
        data = self.held + bytes(data)
        self.held = b""
        i = 0
        n = len(data)
        while i < n:
            b = data[i]
            if b == 0x1B:
                if i + 1 >= n:
                    self.held = data[i:]
                    return
                nxt = data[i + 1]
                if nxt == ord("["):
                    match = self.CSI_SHAPE.match(data, i)
                    if match is None:
                        # Unfinished (or malformed) CSI: keep it if it may still complete.
                        tail = data[i + 2:]
                        if all(0x20 <= c <= 0x3F for c in tail):
                            self.held = data[i:]
                            return
                        i += 2
                        continue
                    self._csi(match.group(1), match.group(3)[0])
                    i = match.end()
                    continue
                if nxt in (ord("O"), ord("("), ord(")")):
                    if i + 2 >= n:
                        self.held = data[i:]
                        return
                    i += 3
                    continue
                i += 2  # ESC 7, ESC 8, ESC =, ESC > and the like
                continue
            if b == 0x0D:
                self.column = 0
                self.pending_wrap = False
            elif b == 0x0A:
                self.pending_wrap = False
                self._line_feed()
            elif b == 0x08:
                if self.pending_wrap:
                    self.pending_wrap = False
                    self.column = max(0, self.column - 1)
                elif self.column > 0:
                    self.column -= 1
            elif b == 0x09:
                self.column = min(self.columns - 1, (self.column // 8 + 1) * 8)
            elif b == 0x07 or b < 0x20 or b == 0x7F:
                pass
            elif b < 0x80:
                self._put(chr(b))
            else:
                length = 2 if b >= 0xC0 else 1
                if b >= 0xE0:
                    length = 3
                if b >= 0xF0:
                    length = 4
                if i + length > n:
                    self.held = data[i:]
                    return
                self._put(data[i:i + length].decode("utf-8", "replace")[:1] or "?")
                i += length
                continue
            i += 1
