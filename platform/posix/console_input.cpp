// The input primitives on a terminal: the keyboard reader's mode, key records decoded from the terminal's bytes,
// the keyboard-protocol negotiation, control events, waiting for input, and standard input read as a stream.
#include <atomic>
#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/os_calls.h"
#include "platform/posix/output_writer.h"
#include "platform/posix/tty_session.h"
#include "platform/posix/tty_signals.h"

namespace platform {
namespace {

using posix::session;
using terminal::Decoded;
using terminal::DecodedKind;

constexpr size_t READ_CHUNK = 4096;
constexpr int READ_ROUNDS = 64;  // reads of available input in one poll, at most

// The key presses that stand for signals while the keyboard protocol is on (the terminal then sends no byte that
// the tty could turn into the signal): they go to the whole process group, as the tty's would.
struct SignalKey {
    uint8_t ch;
    int signal_number;
};
constexpr SignalKey SignalKeyTable[] = {
    {3, SIGINT},      // Ctrl+C
    {0x1C, SIGQUIT},  // Ctrl+\ (Ctrl+Break)
    {0x1A, SIGTSTP},  // Ctrl+Z
};

// The signal a key stands for, 0 for none.
int signal_of_key(const KeyEventRecord& key) {
    if ((key.control_key_state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) == 0) return 0;
    for (const SignalKey& entry : SignalKeyTable)
        if (entry.ch == key.ascii_char) return entry.signal_number;
    return 0;
}

// The first use of the keyboard asks whether the terminal has the keyboard protocol, without waiting for the answer;
// without the keyboard reader's mode an answer would be echoed, and without a terminal for output it goes nowhere.
void start_keyboard() {
    terminal::KeyboardProtocol& protocol = posix::tty_signals_keyboard_protocol();
    if (protocol.phase.load() != terminal::KeyboardProtocolPhase::NotAsked) return;
    bool can_ask = session.output_is_console && posix::tty_signals_input_modes_applied();
    if (can_ask) {
        posix::tty_signals_note_queries_sent(posix::os.monotonic_ms());
        terminal::key_decoder_expect_answer(session.decoder, posix::os.monotonic_ms());
    }
    terminal::keyboard_protocol_ask(protocol, can_ask, session.output.pending);
}

// An answer of the terminal's: the flags answer brings the push, written at once.
void take_answer(DecodedKind answer) {
    terminal::KeyboardProtocol& protocol = posix::tty_signals_keyboard_protocol();
    if (terminal::keyboard_protocol_on_answer(protocol, answer, session.output.pending))
        posix::output_writer_flush(session.output);
    session.decoder.kitty = terminal::keyboard_protocol_active(protocol);
}

// Ctrl+L pressed: the user's way to have a garbled screen drawn again. The key still goes to the program.
bool is_repaint_key(const KeyEventRecord& key) { return key.key_down && key.ascii_char == 0x0C; }

// Queues the decoded keys, acts on the signal keys and on the terminal's answers.
void handle_decoded() {
    for (const Decoded& item : session.decoded) {
        switch (item.kind) {
            case DecodedKind::Key: {
                bool protocol = terminal::keyboard_protocol_active(posix::tty_signals_keyboard_protocol());
                int signal_number = protocol ? signal_of_key(item.record.key) : 0;
                if (is_repaint_key(item.record.key)) posix::tty_session_repaint();
                if (signal_number == 0) terminal::input_queue_push(session.queue, item.record);
                else if (item.record.key.key_down) posix::tty_signals_signal_job(signal_number);
                break;
            }
            case DecodedKind::KittyFlags:
            case DecodedKind::DeviceAttributes: take_answer(item.kind); break;
        }
    }
    session.decoded.clear();
}

// Hands a SIGTERM or SIGHUP (one that a signal handler left over, or a hang-up found) to the program's control
// handler, then ends the process by that signal; 0 does nothing.
void deliver_control_event(int signal_number) {
    if (signal_number == 0) return;
    uint32_t event = signal_number == SIGHUP ? CTRL_CLOSE_EVENT : CTRL_SHUTDOWN_EVENT;
    if (session.control_handler != nullptr) session.control_handler(event);
    bool hung_up = signal_number == SIGHUP;
    if (hung_up) session.output.pending.clear();
    else posix::tty_session_flush();
    posix::tty_signals_leave(hung_up);
    posix::tty_signals_die_by_signal(signal_number);
}

// The terminal reads nothing (0) or fails with EIO: it has gone, as after a hang-up.
void terminal_gone() {
    if (session.control_events) {
        deliver_control_event(SIGHUP);
        return;
    }
    session.output.pending.clear();
    posix::tty_signals_leave(true);
    posix::tty_signals_die_by_signal(SIGHUP);
}

// The terminal was drained a moment ago, and no wait has come since.
bool known_drained() {
    if (session.readiness != posix::InputReadiness::Drained) return false;
    return posix::os.monotonic_ms() - session.drained_at_ms < posix::DRAINED_FOR_MS;
}

// Nothing waited at the terminal at now_ms: until the next wait it is not asked again.
void mark_drained(uint64_t now_ms) {
    session.readiness = posix::InputReadiness::Drained;
    session.drained_at_ms = now_ms;
}

// Takes what one read of the terminal gave: decodes the bytes; false when there are none to go on with (an error, or
// the terminal has gone, in which case the process ends here). A read shorter than asked for took everything.
bool take_read(const uint8_t* bytes, ssize_t count, short events) {
    if (count < 0 && errno != EIO) return false;
    // With VMIN 1 a terminal read gives 0 only once the terminal has gone; in canonical mode it is Ctrl+D, unless
    // the poll reported the hang-up.
    if (count == 0 && !posix::tty_signals_input_modes_applied() && (events & POLLHUP) == 0) return false;
    if (count <= 0) {
        terminal_gone();
        return false;
    }
    uint64_t now_ms = posix::os.monotonic_ms();
    session.decoder.kitty = terminal::keyboard_protocol_active(posix::tty_signals_keyboard_protocol());
    key_decoder_feed(session.decoder, bytes, static_cast<size_t>(count), now_ms, session.decoded);
    handle_decoded();
    // An answer split across reads: a way out now must know that its first bytes are gone from the input.
    uint64_t expires;
    if (terminal::keyboard_protocol_answer_outstanding(posix::tty_signals_keyboard_protocol()))
        posix::tty_signals_note_answer_begun(key_decoder_pending(session.decoder, expires));
    if (static_cast<size_t>(count) < READ_CHUNK) mark_drained(now_ms);
    return true;
}

// Reads the terminal, again after an interruption unless a signal left work: after a stop the bytes the poll saw
// may have gone to the shell, and the read would wait for a key with that work undone.
ssize_t read_terminal(uint8_t* bytes, size_t size) {
    ssize_t count;
    do count = posix::os.read(0, bytes, size);
    while (count < 0 && errno == EINTR && !posix::tty_signals_work_pending());
    return count;
}

// Reads the input that is there, without waiting, and decodes it. The terminal is asked first unless the last wait's
// poll said bytes wait.
void read_available() {
    uint8_t bytes[READ_CHUNK];
    bool readable = session.readiness == posix::InputReadiness::Readable;
    short events = session.ready_events;
    if (!known_drained()) session.readiness = posix::InputReadiness::Unknown;
    for (int round = 0; round < READ_ROUNDS && session.readiness == posix::InputReadiness::Unknown; ++round) {
        if (!readable) {
            pollfd entry{0, POLLIN, 0};
            int ready = posix::os_calls_retry([&entry] { return posix::os.poll(&entry, 1, 0); });
            if (ready == 0) mark_drained(posix::os.monotonic_ms());
            if (ready <= 0) break;
            events = entry.revents;
        }
        readable = false;
        ssize_t count = read_terminal(bytes, sizeof bytes);
        if (!take_read(bytes, count, events)) break;
    }
    uint64_t deadline;
    if (!key_decoder_pending(session.decoder, deadline)) return;
    key_decoder_expire(session.decoder, posix::os.monotonic_ms(), session.decoded);
    handle_decoded();
}

// Waits in a read of the terminal itself, one system call where a poll and a read would be two (the echo of a key
// waits for both). A signal that leaves work interrupts the read; its wake-up byte is then taken off the pipe.
void wait_in_read() {
    uint8_t bytes[READ_CHUNK];
    if (!posix::tty_signals_begin_blocking_read()) return;
    ssize_t count = posix::os.read(0, bytes, sizeof bytes);
    int read_errno = errno;
    posix::tty_signals_end_blocking_read();
    if (count < 0 && read_errno == EINTR) {
        posix::tty_signals_drain_wake_pipe();
        return;
    }
    errno = read_errno;
    take_read(bytes, count, POLLIN);
}

// Brings the queue up to date (the terminal is read only once the queue is empty); false when standard input is no
// terminal.
bool poll_input() {
    posix::tty_session_service();
    if (!session.input_is_console) return false;
    deliver_control_event(posix::tty_signals_take_control_signal());
    start_keyboard();
    if (terminal::input_queue_empty(session.queue)) read_available();
    return true;
}

// The next raw byte of standard input from a 64 KiB buffer, -1 at its end; output is flushed before each read.
int next_raw_stdin_byte() {
    return platform::buffered_next(session.stdin_input, posix::STDIN_BUFFER_SIZE, [](uint8_t* bytes, size_t size) {
        posix::tty_session_flush();
        return static_cast<long long>(posix::os_calls_retry([&] { return posix::os.read(0, bytes, size); }));
    });
}

// Milliseconds as a poll timeout.
int poll_timeout(uint64_t milliseconds) {
    return milliseconds > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(milliseconds);
}

}  // namespace

// Decided once, at first use.
bool input_is_console() {
    posix::tty_session_first_use();
    return session.input_is_console;
}

// The keyboard reader's mode, from the modes found: no line editing, no echo, no flow control, CR kept as CR,
// signal keys kept, one byte enough for a read. The modes found are kept for every way out.
bool enable_processed_input() {
    posix::tty_session_service();
    if (!session.input_is_console) return false;
    if (posix::tty_signals_input_modes_applied()) return true;
    termios found{};
    if (posix::os_calls_retry([&found] { return posix::os.tcgetattr(0, &found); }) < 0) return false;
    struct termios modes = found;
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    bool set = posix::tty_signals_apply_input_modes(found, modes);
    // tcsetattr succeeds when any part was applied: read the modes back.
    termios applied{};
    bool in_force = set && posix::os_calls_retry([&applied] { return posix::os.tcgetattr(0, &applied); }) == 0 &&
                    (applied.c_lflag & (ICANON | ECHO)) == 0;
    if (!in_force) {
        // The terminal keeps its own line editing and echo: read it as a stream of lines then, rather than echo
        // every key twice.
        posix::tty_signals_leave(true);
        session.input_is_console = false;
        return false;
    }
    posix::tty_signals_keep_input_modes();
    return true;
}

// Reads what input there is (never waiting) and gives the oldest key record, leaving it queued.
bool peek_console_input(InputRecord& record) {
    return poll_input() && terminal::input_queue_peek(session.queue, record);
}

// As peek_console_input, and takes the record from the queue.
bool read_console_input(InputRecord& record) {
    return poll_input() && terminal::input_queue_take(session.queue, record);
}

// One handler is kept; while it is installed SIGTERM and SIGHUP wait for it on the main thread.
bool set_console_ctrl_handler(ControlHandler handler, bool add) {
    posix::tty_session_first_use();
    if (add && handler != nullptr) session.control_handler = handler;
    if (!add && handler == session.control_handler) session.control_handler = nullptr;
    session.control_events = session.control_handler != nullptr && session.input_is_console;
    posix::tty_signals_deliver_control_events(session.control_events);
    return true;
}

// Flushes, then waits on the terminal until input comes, a signal leaves work (the wake pipe), or a pending Escape's
// wait runs out; only without a wake pipe does the time bound the wait. With nothing pending and the keyboard
// reader's mode in force, the wait is a read of the terminal itself, and the keys read are queued. Input that is
// not a terminal: a plain sleep.
void wait_for_input(uint32_t milliseconds) {
    posix::tty_session_service();
    posix::tty_session_flush();
    session.readiness = posix::InputReadiness::Unknown;
    if (milliseconds == 0) return;
    if (!session.input_is_console) {
        posix::os.poll(nullptr, 0, poll_timeout(milliseconds));
        return;
    }
    if (!terminal::input_queue_empty(session.queue) || posix::tty_signals_work_pending()) return;
    int wake_fd = posix::tty_signals_wake_fd();
    bool wakes = wake_fd >= 0;
    int timeout = wakes ? -1 : poll_timeout(milliseconds);
    uint64_t deadline;
    if (key_decoder_pending(session.decoder, deadline)) {
        uint64_t now = posix::os.monotonic_ms();
        int until = poll_timeout(deadline > now ? deadline - now : 0);
        if (timeout < 0 || until < timeout) timeout = until;
    }
    if (timeout < 0 && session.wait_in_read && posix::tty_signals_input_modes_applied()) {
        wait_in_read();
        return;
    }
    struct pollfd entries[2] = {{0, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    // An interruption (a signal) ends the wait early; the caller asks again.
    int ready = posix::os.poll(entries, wakes ? 2 : 1, timeout);
    if (ready <= 0) return;
    if (wakes && entries[1].revents != 0) posix::tty_signals_drain_wake_pipe();
    if (entries[0].revents != 0) {
        session.readiness = posix::InputReadiness::Readable;
        session.ready_events = entries[0].revents;
    }
}

// Standard input as a stream in text mode.
int read_stdin_byte() {
    posix::tty_session_first_use();
    return text_mode_next(session.stdin_reader, next_raw_stdin_byte);
}

}  // namespace platform
