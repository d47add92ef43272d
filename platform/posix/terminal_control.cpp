// Signal handlers and the restoring of the terminal, written for signal context: sig_atomic_t flags, prepared bytes,
// and only write, read, poll, tcgetattr/tcsetattr, tcgetpgrp, sigaction, sigprocmask and raise; and the wake pipe
// that the handlers write to (made and drained on the main thread).
#include "platform/posix/terminal_control.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>

#include "platform/posix/os_calls.h"
#include "platform/posix/output_writer.h"
#include "platform/terminal/terminal_sequences.h"

namespace posix {

using namespace terminal;

SignalShared shared{};

namespace {

// Every signal whose default action ends the process, but the two kept for the control handler.
constexpr int ENDING_SIGNALS[] = {SIGINT,  SIGQUIT, SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,  SIGABRT, SIGTRAP,
                                  SIGSYS,  SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};
constexpr int CONTROL_SIGNALS[] = {SIGTERM, SIGHUP};

// Writes prepared bytes to the terminal; errors are ignored (the way out goes on).
void write_prepared(const PreparedBytes& prepared) { write_all(1, prepared.bytes, prepared.length); }

// Copies bytes into static storage for a signal handler.
void prepare(PreparedBytes& prepared, const Bytes& bytes) {
    prepared.length = bytes.size() < sizeof prepared.bytes ? bytes.size() : sizeof prepared.bytes;
    for (size_t i = 0; i < prepared.length; ++i) prepared.bytes[i] = static_cast<uint8_t>(bytes[i]);
}

// Applies terminal modes at once (never TCSAFLUSH: typed-ahead keys stay), going on after interruptions.
int set_modes(const struct termios* modes) {
    int result;
    do result = os.tcsetattr(0, TCSANOW, modes);
    while (result < 0 && errno == EINTR);
    return result;
}

// Reads and drops input until a terminal answer of the form CSI ? digits-and-semicolons final has come (final 'u'
// for the keyboard flags, 'c' for the device attributes), or the deadline has passed. `begun`: the answer's first
// bytes were read already, so its tail alone ends the wait too.
void drain_until_answer(uint8_t final, uint64_t deadline, bool begun) {
    int state = begun ? 5 : 0;  // 0 nothing, 1 ESC, 2 ESC [, 3 ESC [ ?, 4 ESC [ ? parameters, 5 within a begun answer
    uint8_t bytes[256];
    for (;;) {
        uint64_t now = os.monotonic_ms();
        if (now >= deadline) return;
        struct pollfd entry{0, POLLIN, 0};
        int ready = os.poll(&entry, 1, static_cast<int>(deadline - now));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        ssize_t count = os.read(0, bytes, sizeof bytes);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        for (ssize_t i = 0; i < count; ++i) {
            uint8_t byte = bytes[i];
            bool parameter = (byte >= '0' && byte <= '9') || byte == ';';
            if (state == 1 && byte == '[') state = 2;
            else if (state == 2 && byte == '?') state = 3;
            else if ((state == 3 || state == 4) && parameter) state = 4;
            else if (state == 5 && (parameter || byte == '[' || byte == '?')) state = 5;
            else if ((state >= 3) && byte == final) return;
            else state = byte == 0x1b ? 1 : 0;
        }
    }
}

// When the answer to the first queries stops being worth waiting for.
uint64_t first_answer_deadline() {
    return shared.clock_origin_ms + static_cast<uint64_t>(shared.asked_at_ms) + ANSWER_WAIT_MS;
}

// The program's process group owns the terminal: changing its modes will not stop the program.
bool in_foreground() {
    pid_t terminal_group = os.tcgetpgrp(0);
    return terminal_group >= 0 && terminal_group == os.getpgrp();
}

// The signals held back while one of the handlers runs.
void fill_blocked_signals(sigset_t& set) {
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&set, sig);
}

// Installs a handler. Interrupted system calls are restarted, unless the signal must be able to break off a write
// that blocks (a stalled terminal or pipe), so that the main thread gets to act on it.
void set_handler(int signal_number, void (*handler)(int), bool restart = true) {
    struct sigaction action{};
    action.sa_handler = handler;
    fill_blocked_signals(action.sa_mask);
    action.sa_flags = restart ? SA_RESTART : 0;
    os.sigaction(signal_number, &action, nullptr);
}

// The signal was set to be ignored by whoever started the program (nohup, background jobs).
bool ignored_at_start(int signal_number) {
    struct sigaction current{};
    return os.sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Installs a handler unless the signal is ignored on purpose; an ignored signal stays ignored.
void install_unless_ignored(int signal_number, void (*handler)(int), bool restart = true) {
    if (!ignored_at_start(signal_number)) set_handler(signal_number, handler, restart);
}

}  // namespace

void prepare_signal_bytes() {
    shared.clock_origin_ms = os.monotonic_ms();
    Bytes bytes;
    emit_keyboard_flags_pop(bytes);
    emit_keyboard_flags_query(bytes);
    prepare(shared.pop_and_query, bytes);
    bytes.clear();
    emit_cursor_show(bytes);
    prepare(shared.show_cursor, bytes);
    bytes.clear();
    emit_keyboard_flags_push(bytes);
    prepare(shared.push_flags, bytes);
}

void open_wake_pipe() {
    if (shared.wake_read_fd >= 0) return;
    int fds[2];
    if (os.make_pipe(fds, O_NONBLOCK | O_CLOEXEC) < 0) return;
    if (fds[0] <= 2 || fds[1] <= 2) {
        // A standard descriptor was closed and the pipe took its number: leave it to whoever writes there.
        os.close(fds[0]);
        os.close(fds[1]);
        return;
    }
    shared.wake_read_fd = fds[0];
    shared.wake_write_fd = fds[1];
}

void wake_waiting() {
    int fd = shared.wake_write_fd;
    if (fd < 0) return;
    int saved_errno = errno;
    uint8_t byte = 0;
    // A full pipe already holds a wake-up; an interruption is retried.
    while (os.write(fd, &byte, 1) < 0 && errno == EINTR) {
    }
    errno = saved_errno;
}

void drain_wake_pipe() {
    int fd = shared.wake_read_fd;
    if (fd < 0) return;
    uint8_t bytes[64];
    for (;;) {
        ssize_t count = os.read(fd, bytes, sizeof bytes);
        if (count < 0 && errno == EINTR) continue;
        if (count < static_cast<ssize_t>(sizeof bytes)) return;
    }
}

void install_signal_handlers() {
    for (int sig : ENDING_SIGNALS) install_unless_ignored(sig, on_ending_signal);
    for (int sig : CONTROL_SIGNALS) install_unless_ignored(sig, on_control_signal, false);
    install_unless_ignored(SIGTSTP, on_suspend_signal);
    set_handler(SIGCONT, on_continue_signal);
    set_handler(SIGWINCH, on_resize_signal);
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    os.sigaction(SIGPIPE, &ignore, nullptr);
}

void terminal_leave(bool hung_up) {
    if (!hung_up && shared.output_is_terminal) {
        // Answers still on their way would reach the shell as typed text: read them first.
        KeyboardProtocolExit exit = keyboard_protocol_pop_for_exit(shared.keyboard_protocol);
        if (exit.read_attributes_answer && shared.modes_applied)
            drain_until_answer('c', first_answer_deadline(), shared.answer_begun != 0);
        if (exit.pop_and_query) {
            write_prepared(shared.pop_and_query);
            if (shared.modes_applied) drain_until_answer('u', os.monotonic_ms() + ANSWER_WAIT_MS, false);
        }
        if (shared.cursor_may_be_hidden) {
            shared.cursor_may_be_hidden = 0;
            write_prepared(shared.show_cursor);
        }
    }
    if (shared.modes_applied) {
        shared.modes_applied = 0;
        set_modes(&shared.original_modes);
    }
}

void terminal_resume() {
    shared.repaint_pending = 1;
    wake_waiting();
    if (!shared.modes_wanted || shared.modes_applied || !in_foreground()) return;
    shared.modes_applied = 1;
    set_modes(&shared.input_modes);
    if (shared.output_is_terminal && keyboard_protocol_push_again(shared.keyboard_protocol))
        write_prepared(shared.push_flags);
}

void die_by_signal(int signal_number) {
    struct sigaction default_action{};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    os.sigaction(signal_number, &default_action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    os.sigprocmask(SIG_UNBLOCK, &set, nullptr);
    os.raise(signal_number);
}

// SIGINT, SIGQUIT and the faults: the terminal as found, then the signal's own end.
void on_ending_signal(int signal_number) {
    int saved_errno = errno;
    terminal_leave(false);
    die_by_signal(signal_number);
    errno = saved_errno;
}

// SIGTERM and SIGHUP: left to the program's control handler when it has one, else ended at once.
void on_control_signal(int signal_number) {
    int saved_errno = errno;
    if (shared.deliver_control_events) {
        shared.pending_control_signal = signal_number;
        wake_waiting();
    } else {
        terminal_leave(signal_number == SIGHUP);
        die_by_signal(signal_number);
    }
    errno = saved_errno;
}

// SIGTSTP: the terminal as found, stop; when continued, the program's modes again.
void on_suspend_signal(int signal_number) {
    int saved_errno = errno;
    terminal_leave(false);
    die_by_signal(signal_number);  // stops here; returns on SIGCONT
    set_handler(signal_number, on_suspend_signal);
    terminal_resume();
    errno = saved_errno;
}

// SIGCONT: the modes back if a suspension took them, and a repaint.
void on_continue_signal(int) {
    int saved_errno = errno;
    terminal_resume();
    errno = saved_errno;
}

// SIGWINCH: a flag and a wake-up; the next primitive call takes the new size.
void on_resize_signal(int) {
    shared.resize_pending = 1;
    wake_waiting();
}

}  // namespace posix
