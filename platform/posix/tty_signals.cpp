// Signal handlers and the restoring of the terminal, written for signal context: sig_atomic_t flags, prepared bytes,
// and only write, read, poll, tcgetattr/tcsetattr, tcgetpgrp, sigaction, sigprocmask, raise and kill; and the wake pipe
// that the handlers write to (made and drained on the main thread).
#include "platform/posix/tty_signals.h"

#include <fcntl.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <memory>

#include "platform/posix/os_calls.h"
#include "platform/posix/output_writer.h"
#include "platform/posix/tty_signals_testing.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_sequences.h"

namespace posix {

using namespace terminal;

namespace {

// A short byte sequence made before any handler may need it.
struct PreparedBytes {
    uint8_t bytes[16];
    size_t length;
};

// Everything the signal handlers read or write, and nothing else.
struct HandlerShared {
    PreparedBytes pop_and_query;  // pop the keyboard flags, then ask for the flags in force
    PreparedBytes show_cursor;
    PreparedBytes push_flags;       // after a continuation
    struct termios original_modes;  // as found at first use
    struct termios input_modes;     // the keyboard reader's mode
    uint64_t clock_origin_ms;       // the monotonic clock when the handlers' data was prepared
    KeyboardProtocol keyboard_protocol;
    volatile sig_atomic_t output_is_terminal;
    volatile sig_atomic_t modes_wanted;   // the keyboard reader's mode has been set up
    volatile sig_atomic_t modes_applied;  // ... and is in force now
    volatile sig_atomic_t asked_at_ms;    // when the first queries went out, in ms after clock_origin_ms
    volatile sig_atomic_t answer_begun;   // the decoder holds the first bytes of the answer still outstanding
    volatile sig_atomic_t cursor_may_be_hidden;
    volatile sig_atomic_t deliver_control_events;  // SIGTERM/SIGHUP go to the program's control handler
    volatile sig_atomic_t pending_control_signal;  // a SIGTERM or SIGHUP waiting for that handler, or 0
    volatile sig_atomic_t resize_pending;          // SIGWINCH came
    volatile sig_atomic_t repaint_pending;         // the program was continued: the terminal shows something else
    volatile sig_atomic_t continuations;           // SIGCONTs taken so far (it wraps; only a change counts)
    volatile sig_atomic_t wake_read_fd = -1;       // the wake pipe's ends, -1 while there is none
    volatile sig_atomic_t wake_write_fd = -1;
    volatile sig_atomic_t wake_timer_made;  // the wake timer exists
    volatile sig_atomic_t reading_blocked;  // the main thread is about to wait, or waits, in a read
    volatile sig_atomic_t job_signal;       // a key's signal that goes to the whole group once the terminal is left
};

HandlerShared shared{};

// Every signal whose default action ends the process, but the two kept for the control handler.
constexpr int EndingSignalTable[] = {SIGINT, SIGQUIT, SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,  SIGABRT, SIGTRAP,
                                     SIGSYS, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};
constexpr int ControlSignalTable[] = {SIGTERM, SIGHUP};

// Writes prepared bytes to the terminal; errors are ignored (the way out goes on).
void write_prepared(const PreparedBytes& prepared) { output_writer_write_all(1, prepared.bytes, prepared.length); }

// Copies bytes into static storage for a signal handler.
void prepare(PreparedBytes& prepared, const Bytes& bytes) {
    prepared.length = bytes.size() < sizeof prepared.bytes ? bytes.size() : sizeof prepared.bytes;
    for (size_t i = 0; i < prepared.length; ++i) prepared.bytes[i] = static_cast<uint8_t>(bytes[i]);
}

// Applies terminal modes at once (never TCSAFLUSH: typed-ahead keys stay), going on after interruptions.
int set_modes(const struct termios* modes) {
    return os_calls_retry([modes] { return os.tcsetattr(0, TCSANOW, modes); });
}

// Where a terminal answer of the form CSI ? digits-and-semicolons final stands after one more byte.
enum class AnswerStep : uint8_t {
    Nothing,     // no part of an answer
    Escape,      // ESC
    Introducer,  // ESC [
    Marker,      // ESC [ ?
    Parameters,  // ESC [ ? and parameters
    Continuing,  // within an answer whose first bytes were read before
    Ended,       // the final byte has come
};

AnswerStep answer_step(AnswerStep step, uint8_t byte, uint8_t final) {
    bool parameter = (byte >= '0' && byte <= '9') || byte == ';';
    if (step == AnswerStep::Escape && byte == '[') return AnswerStep::Introducer;
    if (step == AnswerStep::Introducer && byte == '?') return AnswerStep::Marker;
    if ((step == AnswerStep::Marker || step == AnswerStep::Parameters) && parameter) return AnswerStep::Parameters;
    if (step == AnswerStep::Continuing && (parameter || byte == '[' || byte == '?')) return AnswerStep::Continuing;
    bool may_end = step == AnswerStep::Marker || step == AnswerStep::Parameters || step == AnswerStep::Continuing;
    if (may_end && byte == final) return AnswerStep::Ended;
    return byte == 0x1b ? AnswerStep::Escape : AnswerStep::Nothing;
}

// Reads and drops input until a terminal answer with the final byte has come ('u' for the keyboard flags, 'c' for
// the device attributes), or the deadline has passed. `begun`: the answer's first bytes were read already, so its
// tail alone ends the wait too.
void drain_until_answer(uint8_t final, uint64_t deadline, bool begun) {
    AnswerStep step = begun ? AnswerStep::Continuing : AnswerStep::Nothing;
    uint8_t bytes[256];
    for (;;) {
        uint64_t now = os.monotonic_ms();
        if (now >= deadline) return;
        pollfd entry{0, POLLIN, 0};
        int wait_ms = static_cast<int>(deadline - now);
        // An interruption polls again, with the time that is left.
        int ready = os.poll(&entry, 1, wait_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        ssize_t count = os_calls_retry([&bytes] { return os.read(0, bytes, sizeof bytes); });
        if (count <= 0) return;
        for (ssize_t i = 0; i < count; ++i) {
            step = answer_step(step, bytes[i], final);
            if (step == AnswerStep::Ended) return;
        }
    }
}

// When the answer to the first queries stops being worth waiting for.
uint64_t first_answer_deadline() {
    return shared.clock_origin_ms + static_cast<uint64_t>(shared.asked_at_ms) + terminal::ANSWER_WAIT_MS;
}

// The program's process group owns the terminal: changing its modes will not stop the program.
bool in_foreground() {
    pid_t terminal_group = os.tcgetpgrp(0);
    return terminal_group >= 0 && terminal_group == os.getpgrp();
}

// Another process group owns the terminal of standard input or output: the program is a background job. A
// terminal that names no group (gone, or no longer this session's) makes no job of it.
bool in_background() {
    pid_t own_group = os.getpgrp();
    for (int fd : {0, 1}) {
        pid_t terminal_group = os.tcgetpgrp(fd);
        if (terminal_group >= 0 && terminal_group != own_group) return true;
    }
    return false;
}

// Sends the signal to the program's whole process group, itself included; where that fails, to itself alone.
void signal_group(int signal_number) {
    if (os.kill(0, signal_number) != 0) os.raise(signal_number);
}

// Stops the program as the system stops a background job that writes to its terminal (SIGTTOU to the whole process
// group, so that a wrapper such as make stops with it and the shell says "Stopped (tty output)"), and returns once it
// is continued. False when the signal is ignored or blocked: the program's starter decided that background output
// goes on, and no stop comes.
bool stop_for_terminal_output() {
    struct sigaction current {};
    if (os.sigaction(SIGTTOU, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return false;
    sigset_t blocked;
    sigemptyset(&blocked);
    if (os.sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0 || sigismember(&blocked, SIGTTOU) == 1) return false;
    signal_group(SIGTTOU);
    return true;
}

// Waits until a signal writes to the wake pipe or the time has passed, then empties the pipe.
void wait_for_wake_up(int timeout_ms) {
    pollfd entry{shared.wake_read_fd, POLLIN, 0};
    os.poll(&entry, shared.wake_read_fd >= 0 ? 1 : 0, timeout_ms);
    tty_signals_drain_wake_pipe();
}

// The keyboard reader's mode and the keyboard flags back, when a stop took them and the program is in the
// foreground. Async-signal-safe; on the main thread it runs with the handlers' signals held back.
void take_back_modes() {
    if (!shared.modes_wanted || shared.modes_applied || !in_foreground()) return;
    shared.modes_applied = 1;
    set_modes(&shared.input_modes);
    if (shared.output_is_terminal && keyboard_protocol_push_again(shared.keyboard_protocol))
        write_prepared(shared.push_flags);
}

// The signals held back while one of the handlers runs.
void fill_blocked_signals(sigset_t& set) {
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&set, sig);
}

// Installs a handler. Interrupted system calls are restarted, unless the signal must be able to break off a write
// that blocks (a stalled terminal or pipe), so that the main thread gets to act on it.
void set_handler(int signal_number, void (*handler)(int), bool restart = true) {
    struct sigaction action {};
    action.sa_handler = handler;
    fill_blocked_signals(action.sa_mask);
    // SIGTTOU too: a handler that puts the terminal back must finish when the program is already in the background.
    // Under a wrapper (`sh -c`, make) the tty's Ctrl+Z or Ctrl+C stops or ends the wrapper at once and the shell takes
    // the terminal back; the system would then stop the program in the middle of restoring the modes, leaving the
    // shell a terminal in raw mode. The handlers take the program's own modes back only in the foreground.
    sigaddset(&action.sa_mask, SIGTTOU);
    action.sa_flags = restart ? SA_RESTART : 0;
    os.sigaction(signal_number, &action, nullptr);
}

// The signal was set to be ignored by whoever started the program (nohup, background jobs).
bool ignored_at_start(int signal_number) {
    struct sigaction current {};
    return os.sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Installs a handler unless the signal is ignored on purpose; an ignored signal stays ignored.
void install_unless_ignored(int signal_number, void (*handler)(int), bool restart = true) {
    if (!ignored_at_start(signal_number)) set_handler(signal_number, handler, restart);
}

// Writes one byte to the wake pipe, so that a wait for input ends. Async-signal-safe.
void wake_waiting() {
    int fd = shared.wake_write_fd;
    if (fd < 0) return;
    int saved_errno = errno;
    uint8_t byte = 0;
    // A full pipe already holds a wake-up.
    os_calls_retry([fd, &byte] { return os.write(fd, &byte, 1); });
    if (shared.reading_blocked && shared.wake_timer_made) os.start_signal_timer(WAKE_TIMER_NS);
    errno = saved_errno;
}

}  // namespace

void tty_signals_prepare(bool output_is_terminal) {
    shared.clock_origin_ms = os.monotonic_ms();
    shared.output_is_terminal = output_is_terminal ? 1 : 0;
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

void tty_signals_open_wake_pipe() {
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

int tty_signals_wake_fd() { return shared.wake_read_fd; }

void tty_signals_drain_wake_pipe() {
    int fd = shared.wake_read_fd;
    if (fd < 0) return;
    uint8_t bytes[64];
    ssize_t count;
    do count = os_calls_retry([fd, &bytes] { return os.read(fd, bytes, sizeof bytes); });
    while (count == static_cast<ssize_t>(sizeof bytes));
}

void tty_signals_install_handlers() {
    for (int sig : EndingSignalTable) install_unless_ignored(sig, tty_signals_on_ending_signal);
    for (int sig : ControlSignalTable) install_unless_ignored(sig, tty_signals_on_control_signal, false);
    install_unless_ignored(SIGTSTP, tty_signals_on_suspend_signal, false);
    set_handler(SIGCONT, tty_signals_on_continue_signal, false);
    set_handler(SIGWINCH, tty_signals_on_resize_signal, false);
    tty_signals_ignore_broken_pipes();
}

bool tty_signals_make_wake_timer() {
    if (shared.wake_timer_made) return true;
    set_handler(WAKE_SIGNAL, tty_signals_on_wake_signal, false);
    if (os.make_signal_timer(WAKE_SIGNAL) == 0) shared.wake_timer_made = 1;
    return shared.wake_timer_made != 0;
}

bool tty_signals_begin_blocking_read() {
    shared.reading_blocked = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (!tty_signals_work_pending()) return true;
    shared.reading_blocked = 0;
    return false;
}

void tty_signals_end_blocking_read() { shared.reading_blocked = 0; }

void tty_signals_ignore_broken_pipes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    os.sigaction(SIGPIPE, &ignore, nullptr);
}

bool tty_signals_apply_input_modes(const struct termios& found, const struct termios& input) {
    shared.original_modes = found;
    shared.input_modes = input;
    // The modes are stored before the flag that tells a signal handler to restore them.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    shared.modes_applied = 1;  // before the change, so that a signal in between restores what was found
    return set_modes(&shared.input_modes) == 0;
}

bool tty_signals_input_modes_applied() { return shared.modes_applied != 0; }

void tty_signals_keep_input_modes() { shared.modes_wanted = 1; }

KeyboardProtocol& tty_signals_keyboard_protocol() { return shared.keyboard_protocol; }

void tty_signals_note_queries_sent(uint64_t now_ms) {
    shared.answer_begun = 0;
    shared.asked_at_ms = static_cast<sig_atomic_t>(now_ms - shared.clock_origin_ms);
}

void tty_signals_note_answer_begun(bool begun) { shared.answer_begun = begun ? 1 : 0; }

void tty_signals_note_cursor_may_be_hidden(bool may_be_hidden) { shared.cursor_may_be_hidden = may_be_hidden ? 1 : 0; }

void tty_signals_deliver_control_events(bool deliver) { shared.deliver_control_events = deliver ? 1 : 0; }

bool tty_signals_control_signal_waiting() { return shared.pending_control_signal != 0; }

int tty_signals_take_control_signal() {
    int signal_number = shared.pending_control_signal;
    shared.pending_control_signal = 0;
    return signal_number;
}

bool tty_signals_take_resize() {
    if (!shared.resize_pending) return false;
    shared.resize_pending = 0;
    return true;
}

bool tty_signals_take_repaint() {
    if (!shared.repaint_pending) return false;
    shared.repaint_pending = 0;
    return true;
}

bool tty_signals_repaint_waiting() { return shared.repaint_pending != 0; }

bool tty_signals_work_pending() {
    return shared.pending_control_signal != 0 || shared.resize_pending != 0 || shared.repaint_pending != 0;
}

void tty_signals_leave(bool hung_up) {
    if (!hung_up && shared.output_is_terminal) {
        // Answers still on their way would reach the shell as typed text: read them first.
        KeyboardProtocolExit exit = keyboard_protocol_pop_for_exit(shared.keyboard_protocol);
        if (exit.read_attributes_answer && shared.modes_applied)
            drain_until_answer('c', first_answer_deadline(), shared.answer_begun != 0);
        if (exit.pop_and_query) {
            write_prepared(shared.pop_and_query);
            if (shared.modes_applied) drain_until_answer('u', os.monotonic_ms() + terminal::ANSWER_WAIT_MS, false);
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

void tty_signals_resume() {
    shared.continuations = shared.continuations + 1;
    shared.repaint_pending = 1;
    wake_waiting();
    take_back_modes();
}

bool tty_signals_wait_for_foreground() {
    while (in_background()) {
        if (shared.pending_control_signal != 0) return false;
        sig_atomic_t continued_before = shared.continuations;
        if (stop_for_terminal_output() && shared.continuations != continued_before) continue;
        // No stop came (SIGTTOU ignored, or the group is orphaned and the system drops its stops): wait for a
        // continuation, looking at the terminal again now and then.
        wait_for_wake_up(BACKGROUND_CHECK_MS);
    }
    // A continuation that came while the program was still in the background left the modes for later.
    sigset_t handlers_signals, previous;
    fill_blocked_signals(handlers_signals);
    sigemptyset(&previous);
    os.sigprocmask(SIG_BLOCK, &handlers_signals, &previous);
    take_back_modes();
    os.sigprocmask(SIG_SETMASK, &previous, nullptr);
    return true;
}

void tty_signals_signal_job(int signal_number) {
    shared.job_signal = signal_number;
    os.raise(signal_number);
    // No handler took it (the signal was ignored at start): the rest of the group still gets it, as from the tty.
    if (shared.job_signal == signal_number) {
        shared.job_signal = 0;
        signal_group(signal_number);
    }
}

void tty_signals_die_by_signal(int signal_number) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    os.sigaction(signal_number, &default_action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    os.sigprocmask(SIG_UNBLOCK, &set, nullptr);
    if (shared.job_signal != signal_number) {
        os.raise(signal_number);
        return;
    }
    shared.job_signal = 0;
    signal_group(signal_number);
}

// SIGINT, SIGQUIT and the faults: the terminal as found, then the signal's own end.
void tty_signals_on_ending_signal(int signal_number) {
    int saved_errno = errno;
    tty_signals_leave(false);
    tty_signals_die_by_signal(signal_number);
    errno = saved_errno;
}

// SIGTERM and SIGHUP: left to the program's control handler when it has one, else ended at once.
void tty_signals_on_control_signal(int signal_number) {
    int saved_errno = errno;
    if (shared.deliver_control_events) {
        shared.pending_control_signal = signal_number;
        wake_waiting();
    } else {
        tty_signals_leave(signal_number == SIGHUP);
        tty_signals_die_by_signal(signal_number);
    }
    errno = saved_errno;
}

// SIGTSTP: the terminal as found, stop; when continued, the program's modes again.
void tty_signals_on_suspend_signal(int signal_number) {
    int saved_errno = errno;
    tty_signals_leave(false);
    tty_signals_die_by_signal(signal_number);  // stops here; returns on SIGCONT
    set_handler(signal_number, tty_signals_on_suspend_signal, false);
    tty_signals_resume();
    errno = saved_errno;
}

// SIGCONT: the modes back if a suspension took them, and a repaint.
void tty_signals_on_continue_signal(int) {
    int saved_errno = errno;
    tty_signals_resume();
    errno = saved_errno;
}

// SIGWINCH: a flag and a wake-up; the next primitive call takes the new size.
void tty_signals_on_resize_signal(int) {
    shared.resize_pending = 1;
    wake_waiting();
}

// The wake timer's signal: it only interrupts the read the main thread waits in.
void tty_signals_on_wake_signal(int) {}

void tty_signals_reset_state() {
    std::destroy_at(&shared);  // its atomics cannot be assigned
    std::construct_at(&shared);
}

void tty_signals_set_control_signal(int signal_number) { shared.pending_control_signal = signal_number; }

}  // namespace posix
