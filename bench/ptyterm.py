"""Shared pieces of the whole-process benchmarks: a program run in a pseudo-terminal of a fixed size, the end-to-end
tests' terminal emulator that keeps the screen those bytes draw, and readings of a process's memory and CPU time."""

import fcntl
import os
import re
import select
import signal
import struct
import sys
import termios
import time

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
REPO_DIR = os.path.dirname(BENCH_DIR)

# The terminal emulator is the end-to-end tests' own.
sys.path.insert(0, os.path.join(REPO_DIR, "tests", "e2e"))
from vt_screen import Screen  # noqa: E402  (re-exported: ptyterm.Screen)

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
    """A floor program of the build; ends the measurement with the build option that makes it when it is missing."""
    path = os.path.join(build, "bench", name)
    if not os.access(path, os.X_OK):
        raise SystemExit(f"no floor program {name} in {os.path.dirname(path)}: the floors are built with the "
                         f"benchmarks, -DMH_BENCH=ON (cmake -S . -B {build} -DMH_BENCH=ON && cmake --build {build})")
    return path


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


def type_and_time(proc, letter, timeout_s):
    """Types one letter and returns the seconds until its glyph is read back."""
    mark = len(proc.output)
    began = time.perf_counter()
    proc.write(letter)
    if not proc.read_until(lambda p: letter in p.output[mark:], timeout_s):
        raise RuntimeError("no echo within the deadline")
    return time.perf_counter() - began
