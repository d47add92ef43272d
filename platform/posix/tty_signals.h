// The terminal's modes and the ways out: input mode, keyboard protocol and cursor put back on every end of the
// program (normal exit, ending signals, faults), suspension and continuation, and the signals that only leave a flag.
//
// What the signal handlers read and write is one record kept in tty_signals.cpp: flags of type sig_atomic_t,
// the keyboard protocol's record, the two termios records and byte sequences prepared before any handler is
// installed. The main thread reaches it only through the functions below. The handlers use only async-signal-safe
// calls through the seam.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstdint>

#include "platform/terminal/keyboard_protocol.h"

namespace posix {

// The way out waits for the answer to one of the program's own queries until terminal::ANSWER_WAIT_MS after the
// query went out (the decoder's bound for reading answers whole): only a terminal that never answers reaches it.

// The signal of the wake timer, and how long after a signal's work the timer interrupts a read.
constexpr int WAKE_SIGNAL = SIGURG;
constexpr long WAKE_TIMER_NS = 1000000;

// Prepares what the handlers need (byte sequences, whether standard output is a terminal). Runs before
// tty_signals_install_handlers.
void tty_signals_prepare(bool output_is_terminal);

// Makes the wake pipe (both ends non-blocking, closed on exec), unless there is one. Without it (no descriptors
// left) waits fall back to their timeouts. Runs before tty_signals_install_handlers.
void tty_signals_open_wake_pipe();

// The wake pipe's end to wait on, -1 while there is none.
int tty_signals_wake_fd();

// Reads and drops every byte waiting in the wake pipe.
void tty_signals_drain_wake_pipe();

// Installs the handlers of every signal that ends, stops or resizes the program; broken pipes are ignored. A signal
// that was ignored when the program started stays ignored. The handlers of the signals that leave work for the main
// thread interrupt the system call it is in (no SA_RESTART), a read of the terminal included.
void tty_signals_install_handlers();

// Makes the wake timer that lets the main thread wait in a read of the terminal (see below); false when there is
// none. Runs after tty_signals_install_handlers.
bool tty_signals_make_wake_timer();

// The main thread is about to wait in a blocking read of the terminal: true when it may, no signal work waiting.
// Until tty_signals_end_blocking_read a signal that leaves work also starts the wake timer, whose signal
// interrupts the read a moment later: so a signal that comes between this check and the read's start cannot leave
// the read waiting for a key.
bool tty_signals_begin_blocking_read();
void tty_signals_end_blocking_read();

// Ignores SIGPIPE, so that a reader that went away shows as a failed write (EPIPE) instead of ending the program.
void tty_signals_ignore_broken_pipes();

// Applies the keyboard reader's mode, keeping the modes found for every way out; false when tcsetattr fails.
bool tty_signals_apply_input_modes(const struct termios& found, const struct termios& input);

// The keyboard reader's mode is in force; and it is to be taken back after each stop.
bool tty_signals_input_modes_applied();
void tty_signals_keep_input_modes();

// The keyboard protocol's record, which the handlers pop and push again.
terminal::KeyboardProtocol& tty_signals_keyboard_protocol();

// The first queries went out now (monotonic ms): the way out waits for their answer until ANSWER_WAIT_MS after.
void tty_signals_note_queries_sent(uint64_t now_ms);

// The decoder holds (or no longer holds) the first bytes of the answer still outstanding.
void tty_signals_note_answer_begun(bool begun);

// The terminal may show the cursor hidden: the way out shows it.
void tty_signals_note_cursor_may_be_hidden(bool may_be_hidden);

// While on, SIGTERM and SIGHUP wait for the main thread (tty_signals_take_control_signal) instead of ending
// the program at once.
void tty_signals_deliver_control_events(bool deliver);

// A SIGTERM or SIGHUP waits for the main thread: what a write interrupted by a signal gives up for.
bool tty_signals_control_signal_waiting();

// The SIGTERM or SIGHUP waiting for the main thread, taken; 0 for none.
int tty_signals_take_control_signal();

// A SIGWINCH came / the program was continued (the terminal shows something else) since the last call: taken.
bool tty_signals_take_resize();
bool tty_signals_take_repaint();

// A continuation waits for its repaint, not yet taken.
bool tty_signals_repaint_waiting();

// A signal left work that the main thread must see before it waits for anything else.
bool tty_signals_work_pending();

// Puts the terminal back as it was found: reads the answer of the first queries if it is still on its way, pops the
// keyboard flags (then reads and drops input up to the answer of one more flags query, so that no protocol event
// reaches the shell), shows the cursor, restores the original modes. After a hang-up nothing is written.
// Async-signal-safe.
void tty_signals_leave(bool hung_up);

// Re-applies the input mode and the keyboard flags that a suspension took away, when the program is in the
// foreground again, and asks for a repaint. Async-signal-safe.
void tty_signals_resume();

// How often a program in the background that cannot stop itself looks whether it is in the foreground again.
constexpr int BACKGROUND_CHECK_MS = 250;

// Returns true once the program may touch its terminal: its process group is the foreground group of the terminal
// of standard input and output (or they name none); false, still in the background, when a SIGTERM or SIGHUP waits.
// A background job stops itself and its process group with SIGTTOU meanwhile, as the system stops one that writes to
// its terminal, and again after each continuation that leaves it in the background; where it cannot stop, it waits.
// On the main thread only.
bool tty_signals_wait_for_foreground();

// Acts on a key that stands for the signal (Ctrl+C, Ctrl+backslash, Ctrl+Z under the keyboard protocol) as the tty
// acts on its own: the signal goes to the program's whole process group (the job, with make or a shell that waits
// for the program). The program's handler first leaves the terminal as found, and only then is the group signalled,
// so that a shell that takes the terminal back finds it so; the program gets that group signal with the signal's
// default action (it ends or stops by it) and takes it once. Where the group cannot be signalled, the program alone
// gets it. On the main thread.
void tty_signals_signal_job(int signal_number);

// Ends the process by the signal's default action: default disposition, unblocked, raised (sent to the whole process
// group when it is a key's signal, see tty_signals_signal_job).
void tty_signals_die_by_signal(int signal_number);

}  // namespace posix
