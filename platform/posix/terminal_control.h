// The terminal's modes and the ways out: input mode, keyboard protocol and cursor put back on every end of the
// program (normal exit, ending signals, faults), suspension and continuation, and the signals that only leave a flag.
//
// Everything a signal handler touches is in SignalShared: flags of type sig_atomic_t and the two termios records,
// prepared before any handler is installed. The handlers use only async-signal-safe calls through the seam.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>

#include "platform/terminal/keyboard_protocol.h"

namespace posix {

// How long the way out waits for the answer to one of the program's own queries, counted from when the query went
// out: only a terminal that never answers reaches it (a slow link's answer comes well within it).
constexpr int ANSWER_WAIT_MS = 2000;

// A short byte sequence made before any handler may need it.
struct PreparedBytes {
    uint8_t bytes[16];
    size_t length;
};

struct SignalShared {
    PreparedBytes pop_and_query;  // pop the keyboard flags, then ask for the flags in force
    PreparedBytes show_cursor;
    PreparedBytes push_flags;     // after a continuation
    struct termios original_modes;  // as found at first use
    struct termios input_modes;     // the keyboard reader's mode
    volatile sig_atomic_t output_is_terminal;
    volatile sig_atomic_t modes_wanted;     // the keyboard reader's mode has been set up
    volatile sig_atomic_t modes_applied;    // ... and is in force now
    terminal::KeyboardProtocol keyboard_protocol;
    volatile sig_atomic_t answer_begun;        // the decoder holds the first bytes of an answer still outstanding
    volatile sig_atomic_t asked_at_ms;         // when the first queries went out, in ms after clock_origin_ms
    uint64_t clock_origin_ms;                  // the monotonic clock when the handlers' data was prepared
    volatile sig_atomic_t cursor_may_be_hidden;
    volatile sig_atomic_t deliver_control_events;  // SIGTERM/SIGHUP go to the program's control handler
    volatile sig_atomic_t pending_control_signal;  // a SIGTERM or SIGHUP waiting for that handler, or 0
    volatile sig_atomic_t resize_pending;          // SIGWINCH came
    volatile sig_atomic_t repaint_pending;         // the program was continued: the terminal shows something else
    volatile sig_atomic_t wake_read_fd = -1;       // the wake pipe's ends, -1 while there is none
    volatile sig_atomic_t wake_write_fd = -1;
};

extern SignalShared shared;

// Makes the byte sequences the handlers write. Runs before install_signal_handlers.
void prepare_signal_bytes();

// Makes the wake pipe (both ends non-blocking, closed on exec), unless there is one. Without it (no descriptors
// left) waits fall back to their timeouts. Runs before install_signal_handlers.
void open_wake_pipe();

// Writes one byte to the wake pipe, so that a wait for input ends. Async-signal-safe.
void wake_waiting();

// Reads and drops every byte waiting in the wake pipe.
void drain_wake_pipe();

// Installs the handlers of every signal that ends, stops or resizes the program; SIGPIPE is ignored. A signal that
// was ignored when the program started stays ignored.
void install_signal_handlers();

// Puts the terminal back as it was found: pops the keyboard flags (then reads and drops input up to the answer of
// one more flags query, so that no protocol event reaches the shell), shows the cursor, restores the original modes.
// After a hang-up nothing is written. Async-signal-safe.
void terminal_leave(bool hung_up);

// Re-applies the input mode and the keyboard flags that a suspension took away, when the program is in the
// foreground again, and asks for a repaint. Async-signal-safe.
void terminal_resume();

// Ends the process by the signal's default action: default disposition, unblocked, raised.
void die_by_signal(int signal_number);

// The signal handlers, reachable for tests.
void on_ending_signal(int signal_number);
void on_control_signal(int signal_number);
void on_suspend_signal(int signal_number);
void on_continue_signal(int signal_number);
void on_resize_signal(int signal_number);

}  // namespace posix
