// The terminal layer's program-wide state: the modes decided at first use, the screen model and what the terminal
// shows, gathered output, the keyboard decoder and its queue, and the redirected input stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/buffered_input.h"
#include "platform/terminal/input_queue.h"
#include "platform/platform.h"
#include "platform/terminal/key_decoder.h"
#include "platform/posix/output_writer.h"
#include "platform/terminal/screen_model.h"
#include "platform/terminal/output_buffer.h"
#include "platform/terminal/terminal_view.h"
#include "platform/text_mode.h"

namespace posix {

constexpr int FALLBACK_COLUMNS = platform::DEFAULT_COLUMNS;
constexpr int FALLBACK_ROWS = platform::DEFAULT_ROWS;
// The largest window the layer keeps a model of; a terminal that reports more is used up to these.
constexpr int LARGEST_COLUMNS = 2048;
constexpr int LARGEST_ROWS = 1024;
constexpr size_t STDIN_BUFFER_SIZE = size_t{64} * 1024;
// The most of the stream's last line kept for writing it again after a continuation; beyond it the rest is not kept.
constexpr size_t STREAM_LINE_LIMIT = 4096;

// How long a terminal found drained is taken to stay so without being asked again, when nothing waits in between.
constexpr uint64_t DRAINED_FOR_MS = 10;

// What is known of the terminal's input without asking it: nothing; bytes wait (a wait's poll said so); or none
// waited at the last read (a read shorter than asked for), until the next wait.
enum class InputReadiness : uint8_t { Unknown, Readable, Drained };

struct TtySession {
    bool started = false;
    bool output_is_console = false;      // standard output is a terminal (TERM not "dumb")
    bool input_is_console = false;       // standard input is a terminal
    bool stream_on_terminal = false;     // raw output bytes reach a terminal (TERM "dumb", or a one-line window)
    terminal::Glyph stream_glyphs[256];  // how such bytes show there: no control byte but line ends, tabs, BS and BEL
    bool utf8 = false;                   // the terminal takes and sends UTF-8
    std::string stream_line;             // stream on a terminal: the glyph bytes written since the last line feed

    terminal::ScreenModel model;
    terminal::TerminalView view;
    terminal::OutputBuffer output;

    terminal::KeyDecoder decoder{};
    terminal::InputQueue queue;              // key records read and not yet taken
    std::vector<terminal::Decoded> decoded;  // scratch for the decoder's output
    InputReadiness readiness = InputReadiness::Unknown;
    short ready_events = 0;      // Readable: the events the wait's poll reported on standard input
    uint64_t drained_at_ms = 0;  // Drained: when
    platform::ControlHandler control_handler = nullptr;
    bool control_events = false;  // SIGTERM and SIGHUP go to the control handler, on the main thread
    bool wait_in_read = false;    // a wait for keys may be a blocking read of the terminal (the wake timer exists)

    platform::TextModeReader stdin_reader;
    platform::BufferedInput stdin_input;
};

// The layer's state on the main thread, written by the primitives (console_input.cpp, console_output.cpp) and this
// module; what signal handlers share is kept apart, in tty_signals.cpp.
extern TtySession session;

// Decides the modes, takes the terminal's size, installs the signal handlers and registers the exit step; once.
void tty_session_first_use();

// First use, then whatever a signal left to do: a new size, or a repaint after a continuation.
void tty_session_service();

// Forgets what the terminal shows, so that the next flush draws the whole window again from the model, the cursor
// and its visibility included (Ctrl+L, a continuation).
void tty_session_repaint();

// Brings the terminal up to the screen model and writes all gathered output.
void tty_session_flush();

// The user's locale takes UTF-8, from the locale variables in force (the first of LC_ALL, LC_CTYPE and LANG that is
// set and not empty; null when unset): its name says UTF-8 or utf8, in any case. C, POSIX and none are not UTF-8.
bool tty_session_locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang);

// The terminal's size, or 80 x 25 when it cannot be asked or says 0.
void tty_session_window_size(int& columns, int& rows);

// The exit step: pending output written, then the terminal put back as found.
void tty_session_exit_step();

}  // namespace posix
