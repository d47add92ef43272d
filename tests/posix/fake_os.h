// A fake operating system behind the terminal layer's seam: a terminal that records what is written, input fed in
// chunks (also while the program waits), termios, window size, a clock that moves when the program waits, a pipe,
// signals recorded instead of raised, and failures on demand.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "platform/posix/os_calls.h"
#include "platform/posix/tty_session.h"
#include "platform/posix/tty_session_testing.h"

namespace fake {

// What the next write calls do, one entry each; when the script is empty writes take everything.
enum class WriteStep { Interrupted, WouldBlock, TakesNothing, Short, Fails };

struct ScriptedWrite {
    WriteStep step;
    int value;  // Short: how many bytes it takes; Fails: the errno
};

struct FakeOs {
    // Standard output and standard input.
    bool stdout_tty = true;
    bool stdin_tty = true;
    std::string term = "xterm-256color";
    bool term_unset = false;
    std::map<std::string, std::string> environment{{"LANG", "C.UTF-8"}};

    std::string output;  // every byte written to fd 1
    int write_calls = 0;
    std::deque<ScriptedWrite> write_script;
    std::function<void()> during_next_write;  // runs once inside the next scripted write (a signal that comes then)
    bool forward_to_stderr = false;           // death tests: a readable transcript of writes and mode changes on fd 2

    std::deque<std::string> input;                  // bytes the terminal sends, one read takes at most one chunk
    int interrupted_reads = 0;                      // reads that fail with EINTR before the next one succeeds
    std::function<void()> during_interrupted_read;  // runs once in the next of them (the signal that interrupts it)
    int read_errno = 0;                             // once the input is used up: reads fail with it (0: they return 0)
    bool input_ends = false;  // once the input is used up: poll reports it readable (end or error)
    bool hung_up = false;     // poll reports POLLHUP too
    int read_calls = 0;
    std::string answer_to_flags_query;  // fed to the input when the program pops the keyboard flags and asks

    // Window size.
    unsigned short columns = 40;
    unsigned short rows = 10;
    bool window_size_fails = false;

    // Modes: a usual canonical terminal.
    termios modes{};
    std::vector<struct termios> modes_set;
    std::vector<int> modes_set_when;
    pid_t terminal_group = 100;
    pid_t own_group = 100;

    uint64_t now_ms = 1000;
    std::vector<int> poll_timeouts;   // of polls that waited for input (-1: without a timeout)
    std::vector<nfds_t> poll_counts;  // how many descriptors each of them watched
    int interrupted_polls = 0;        // input polls that fail with EINTR
    // What happens while the program waits: each wait that finds nothing ready runs the next one (feeds input,
    // calls a signal handler, ...) and looks again.
    std::deque<std::function<void()>> while_waiting;
    int endless_waits = 0;  // waits without a timeout that nothing could have ended: a real program would hang

    // The pipe: the next one made gets these descriptors.
    int pipe_read_fd = 40;
    int pipe_write_fd = 41;
    bool pipe_fails = false;
    bool raw_mode_refused = false;    // tcsetattr reports success but a raw mode does not take (the modes stay)
    int interrupted_mode_calls = 0;   // tcgetattr and tcsetattr calls that fail with EINTR before the next succeeds
    std::vector<int> pipe_flags;      // of every pipe made
    int pipe_bytes = 0;               // written and not yet read
    bool signal_timer_works = false;  // the wake timer can be made: waits for keys are blocking reads
    int signal_timer = 0;             // the timer's signal, once made
    std::vector<long> timer_starts;   // nanoseconds of every start of the timer
    bool timer_running = false;       // started and not yet run out (it runs out in the next read that blocks)
    std::function<void()> before_blocking_read;  // runs as a read that would block begins, once
    std::vector<int> closed;

    std::vector<int> raised;  // signals that reached the program with their default action (or raised with it)
    // Every kill made: to whom (0: the program's process group), which signal, and whether the terminal had its
    // canonical modes back then. A signal sent to the group reaches the program too, as a raise does: a handler of
    // the program's runs, or else it counts as raised.
    struct Kill {
        pid_t pid;
        int signal_number;
        bool canonical;
        bool operator==(const Kill&) const = default;
    };
    std::vector<Kill> killed;
    bool kill_fails = false;  // kill fails (EPERM) and sends nothing
    // What happens while the program is stopped by a SIGTTOU it raised (a continuation, a `fg`), one entry per
    // stop; with none left the stop does not happen, as in an orphaned process group.
    std::deque<std::function<void()>> while_stopped;
    std::map<int, struct sigaction> actions;
    std::vector<int> ignored_at_start;
    std::vector<long> slept_ms;
    // The order of calls: "write", "read" (fd 1 and 0), "poll" (of fd 0, not waiting), "wait" (a poll that may
    // wait), "wake" and "drain" (the pipe).
    std::vector<std::string> calls;
};

inline FakeOs& fake() {
    static FakeOs instance;
    return instance;
}

inline struct termios usual_modes() {
    termios modes{};
    modes.c_iflag = ICRNL | IXON | BRKINT;
    modes.c_oflag = OPOST | ONLCR;
    modes.c_lflag = ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN;
    modes.c_cflag = CS8 | CREAD;
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 5;
    return modes;
}

inline void transcript(const std::string& text) {
    if (fake().forward_to_stderr) (void)!::write(2, text.data(), text.size());
}

inline ssize_t fake_write(int fd, const void* bytes, size_t count) {
    FakeOs& f = fake();
    if (fd == f.pipe_write_fd && count > 0) {
        f.calls.push_back("wake");
        f.pipe_bytes += static_cast<int>(count);
        return static_cast<ssize_t>(count);
    }
    f.write_calls++;
    f.calls.push_back("write");
    if (fd != 1) {
        errno = EBADF;
        return -1;
    }
    size_t taken = count;
    if (!f.write_script.empty()) {
        ScriptedWrite next = f.write_script.front();
        f.write_script.pop_front();
        if (f.during_next_write) std::exchange(f.during_next_write, nullptr)();
        switch (next.step) {
            case WriteStep::Interrupted: errno = EINTR; return -1;
            case WriteStep::WouldBlock: errno = EAGAIN; return -1;
            case WriteStep::TakesNothing: return 0;
            case WriteStep::Fails: errno = next.value; return -1;
            case WriteStep::Short: taken = std::min(count, static_cast<size_t>(next.value)); break;
        }
    }
    std::string written(static_cast<const char*>(bytes), taken);
    f.output += written;
    if (f.forward_to_stderr) {
        std::string readable;
        for (char c : written) readable += c == '\x1b' ? std::string("<ESC>") : std::string(1, c);
        transcript(readable);
    }
    if (!f.answer_to_flags_query.empty() && written.find("\x1b[<u\x1b[?u") != std::string::npos)
        f.input.push_back(f.answer_to_flags_query);
    return static_cast<ssize_t>(taken);
}

inline ssize_t fake_read(int fd, void* buffer, size_t count) {
    FakeOs& f = fake();
    if (fd == f.pipe_read_fd) {
        f.calls.push_back("drain");
        if (f.pipe_bytes == 0) {
            errno = EAGAIN;
            return -1;
        }
        size_t taken = std::min(count, static_cast<size_t>(f.pipe_bytes));
        std::memset(buffer, 0, taken);
        f.pipe_bytes -= static_cast<int>(taken);
        return static_cast<ssize_t>(taken);
    }
    f.read_calls++;
    f.calls.push_back("read");
    if (fd != 0) {
        errno = EBADF;
        return -1;
    }
    if (f.interrupted_reads > 0) {
        f.interrupted_reads--;
        if (f.during_interrupted_read) std::exchange(f.during_interrupted_read, nullptr)();
        errno = EINTR;
        return -1;
    }
    if (f.input.empty() && f.signal_timer != 0 && !f.input_ends) {
        // A read that blocks: whatever happens meanwhile, or the timer running out, or a read that never returns.
        f.calls.back() = "block";
        if (f.before_blocking_read) std::exchange(f.before_blocking_read, nullptr)();
        if (f.timer_running) {
            f.timer_running = false;
            errno = EINTR;
            return -1;
        }
        if (f.while_waiting.empty()) {
            f.endless_waits++;  // nothing could end this read: a real program would hang here
            errno = EINTR;
            return -1;
        }
        std::function<void()> event = std::move(f.while_waiting.front());
        f.while_waiting.pop_front();
        event();
        if (f.input.empty()) {
            f.timer_running = false;  // the event was a signal: it interrupted the read
            errno = EINTR;
            return -1;
        }
    }
    if (f.input.empty()) {
        if (f.read_errno != 0) {
            errno = f.read_errno;
            return -1;
        }
        return 0;
    }
    std::string& chunk = f.input.front();
    size_t taken = std::min(count, chunk.size());
    std::memcpy(buffer, chunk.data(), taken);
    chunk.erase(0, taken);
    if (chunk.empty()) f.input.pop_front();
    return static_cast<ssize_t>(taken);
}

// Marks the descriptors that are ready; how many are.
inline int fake_ready(struct pollfd* fds, nfds_t count, bool& waits_for_input) {
    FakeOs& f = fake();
    int ready = 0;
    for (nfds_t i = 0; i < count; ++i) {
        fds[i].revents = 0;
        if (fds[i].fd == 0 && (fds[i].events & POLLIN)) {
            waits_for_input = true;
            bool readable = !f.input.empty() || f.input_ends;
            if (readable) fds[i].revents = static_cast<short>(POLLIN | (f.hung_up ? POLLHUP : 0));
        }
        if (fds[i].fd == f.pipe_read_fd && (fds[i].events & POLLIN) && f.pipe_bytes > 0) fds[i].revents = POLLIN;
        if (fds[i].fd == 1 && (fds[i].events & POLLOUT)) fds[i].revents = POLLOUT;
        if (fds[i].revents != 0) ++ready;
    }
    return ready;
}

inline int fake_poll(struct pollfd* fds, nfds_t count, int timeout_ms) {
    FakeOs& f = fake();
    bool waits_for_input = false;
    int ready = fake_ready(fds, count, waits_for_input);
    bool may_wait = timeout_ms != 0 || count == 0;
    if (may_wait) {
        f.poll_timeouts.push_back(timeout_ms);
        f.poll_counts.push_back(count);
        f.calls.push_back("wait");
    } else if (waits_for_input) {
        f.calls.push_back("poll");
    }
    if (waits_for_input && f.interrupted_polls > 0) {
        f.interrupted_polls--;
        errno = EINTR;
        return -1;
    }
    if (ready == 0 && may_wait && count > 0 && !f.while_waiting.empty()) {
        std::function<void()> event = std::move(f.while_waiting.front());
        f.while_waiting.pop_front();
        event();
        ready = fake_ready(fds, count, waits_for_input);
    }
    if (ready == 0 && timeout_ms > 0) f.now_ms += static_cast<uint64_t>(timeout_ms);
    if (ready == 0 && timeout_ms < 0) f.endless_waits++;
    return ready;
}

inline int fake_get_window_size(int, struct winsize* size) {
    FakeOs& f = fake();
    if (f.window_size_fails) {
        errno = ENOTTY;
        return -1;
    }
    size->ws_col = f.columns;
    size->ws_row = f.rows;
    return 0;
}

// Standard input and output are the same terminal.
inline int fake_tcgetattr(int fd, struct termios* modes) {
    bool tty = (fd == 0 && fake().stdin_tty) || (fd == 1 && fake().stdout_tty);
    if (!tty) {
        errno = ENOTTY;
        return -1;
    }
    if (fake().interrupted_mode_calls > 0) {
        fake().interrupted_mode_calls--;
        errno = EINTR;
        return -1;
    }
    *modes = fake().modes;
    return 0;
}

inline int fake_tcsetattr(int fd, int when, const struct termios* modes) {
    FakeOs& f = fake();
    if (fd != 0 || !f.stdin_tty) {
        errno = ENOTTY;
        return -1;
    }
    if (!(f.raw_mode_refused && (modes->c_lflag & ICANON) == 0)) f.modes = *modes;
    f.modes_set.push_back(*modes);
    f.modes_set_when.push_back(when);
    transcript((modes->c_lflag & ICANON) ? "<modes:canonical>" : "<modes:raw>");
    return 0;
}

inline int fake_isatty(int fd) {
    if (fd == 0) return fake().stdin_tty ? 1 : 0;
    if (fd == 1) return fake().stdout_tty ? 1 : 0;
    return 0;
}

inline pid_t fake_tcgetpgrp(int) { return fake().terminal_group; }
inline pid_t fake_getpgrp() { return fake().own_group; }
inline uint64_t fake_monotonic_ms() { return fake().now_ms; }

inline int fake_nanosleep(const struct timespec* request, struct timespec*) {
    long ms = request->tv_sec * 1000 + request->tv_nsec / 1000000;
    fake().slept_ms.push_back(ms);
    fake().now_ms += static_cast<uint64_t>(ms);
    return 0;
}

inline int fake_sigaction(int signal_number, const struct sigaction* action, struct sigaction* old_action) {
    FakeOs& f = fake();
    if (old_action != nullptr) {
        *old_action = {};
        bool ignored =
            std::find(f.ignored_at_start.begin(), f.ignored_at_start.end(), signal_number) != f.ignored_at_start.end();
        auto found = f.actions.find(signal_number);
        if (found != f.actions.end()) *old_action = found->second;
        else old_action->sa_handler = ignored ? SIG_IGN : SIG_DFL;
    }
    if (action != nullptr) f.actions[signal_number] = *action;
    return 0;
}

inline int fake_sigprocmask(int, const sigset_t*, sigset_t*) { return 0; }

inline int fake_raise(int signal_number) {
    FakeOs& f = fake();
    struct sigaction current {};
    fake_sigaction(signal_number, nullptr, &current);
    void (*handler)(int) = current.sa_handler;
    if (handler == SIG_IGN) return 0;
    if (handler != SIG_DFL) {
        handler(signal_number);
        return 0;
    }
    f.raised.push_back(signal_number);
    if (signal_number == SIGTTOU && !f.while_stopped.empty()) {
        std::function<void()> event = std::move(f.while_stopped.front());
        f.while_stopped.pop_front();
        event();
    }
    return 0;
}

inline int fake_kill(pid_t pid, int signal_number) {
    FakeOs& f = fake();
    f.killed.push_back({pid, signal_number, (f.modes.c_lflag & ICANON) != 0});
    if (f.kill_fails) {
        errno = EPERM;
        return -1;
    }
    return pid == 0 ? fake_raise(signal_number) : 0;
}

inline const char* fake_getenv(const char* name) {
    FakeOs& f = fake();
    if (std::strcmp(name, "TERM") == 0) return f.term_unset ? nullptr : f.term.c_str();
    auto found = f.environment.find(name);
    return found == f.environment.end() ? nullptr : found->second.c_str();
}

inline int fake_make_pipe(int fds[2], int flags) {
    FakeOs& f = fake();
    f.pipe_flags.push_back(flags);
    if (f.pipe_fails) {
        errno = EMFILE;
        return -1;
    }
    fds[0] = f.pipe_read_fd;
    fds[1] = f.pipe_write_fd;
    return 0;
}

inline int fake_make_signal_timer(int signal_number) {
    if (!fake().signal_timer_works) return -1;
    fake().signal_timer = signal_number;
    return 0;
}

inline int fake_start_signal_timer(long nanoseconds) {
    fake().timer_starts.push_back(nanoseconds);
    fake().timer_running = true;
    return 0;
}

inline int fake_close(int fd) {
    fake().closed.push_back(fd);
    return 0;
}

// A fresh fake terminal behind the seam and a terminal layer that has never been used.
inline void install() {
    fake() = FakeOs{};
    fake().modes = usual_modes();
    posix::OsCalls calls{};
    calls.read = fake_read;
    calls.write = fake_write;
    calls.poll = fake_poll;
    calls.get_window_size = fake_get_window_size;
    calls.tcgetattr = fake_tcgetattr;
    calls.tcsetattr = fake_tcsetattr;
    calls.isatty = fake_isatty;
    calls.tcgetpgrp = fake_tcgetpgrp;
    calls.getpgrp = fake_getpgrp;
    calls.monotonic_ms = fake_monotonic_ms;
    calls.nanosleep = fake_nanosleep;
    calls.sigaction = fake_sigaction;
    calls.sigprocmask = fake_sigprocmask;
    calls.raise = fake_raise;
    calls.kill = fake_kill;
    calls.getenv = fake_getenv;
    calls.make_pipe = fake_make_pipe;
    calls.close = fake_close;
    calls.make_signal_timer = fake_make_signal_timer;
    calls.start_signal_timer = fake_start_signal_timer;
    posix::os = calls;
    posix::tty_session_reset_state();
}

// The real system back, and a layer with nothing left to restore.
inline void uninstall() {
    posix::tty_session_reset_state();
    posix::os = posix::os_calls_system();
}

// The handler the layer installed for the signal (null when none).
inline void (*handler_of(int signal_number))(int) {
    auto found = fake().actions.find(signal_number);
    if (found == fake().actions.end()) return nullptr;
    return found->second.sa_handler;
}

}  // namespace fake
