// First use of the terminal layer, the handling of what signals left to do, flushing, and the exit step.
#include "platform/posix/tty_session.h"

#include <cstdlib>
#include <cstring>

#include "platform/posix/os_calls.h"
#include "platform/posix/tty_session_testing.h"
#include "platform/posix/tty_signals.h"
#include "platform/posix/tty_signals_testing.h"

namespace posix {

TtySession session;

namespace {

bool exit_step_registered = false;

// The function registered with atexit.
void exit_step() { tty_session_exit_step(); }

// The name of an encoding or locale says UTF-8 (UTF-8, utf8, UTF_8, in any case).
bool names_utf8(const char* text) {
    if (text == nullptr) return false;
    for (const char* p = text; *p != '\0'; ++p) {
        if ((p[0] | 0x20) != 'u' || (p[1] | 0x20) != 't' || (p[2] | 0x20) != 'f') continue;
        const char* rest = p[3] == '-' || p[3] == '_' ? p + 4 : p + 3;
        if (rest[0] == '8') return true;
    }
    return false;
}

// The user's locale takes UTF-8, decided from the environment: asking the C library would load the locale's files.
bool locale_is_utf8() {
    return tty_session_locale_is_utf8(os.getenv("LC_ALL"), os.getenv("LC_CTYPE"), os.getenv("LANG"));
}

// Standard output is a terminal that takes escape sequences.
bool output_is_terminal() {
    if (os.isatty(1) != 1) return false;
    const char* term = os.getenv("TERM");
    return term == nullptr || std::strcmp(term, "dumb") != 0;
}

// The tty turns each line feed written to standard output into CR LF (OPOST and ONLCR, as it usually does).
bool output_line_feed_returns() {
    termios modes{};
    int result = os_calls_retry([&modes] { return os.tcgetattr(1, &modes); });
    return result == 0 && (modes.c_oflag & OPOST) != 0 && (modes.c_oflag & ONLCR) != 0;
}

// A new window size: the model takes it, and the terminal's content is unknown.
void follow_resize() {
    int columns, rows;
    tty_session_window_size(columns, rows);
    terminal::screen_model_resize(session.model, columns, rows);
    terminal::terminal_view_forget(session.view, columns, rows, true);
}

// The window no longer has the model's size. Only the foreground job hears of a resize (SIGWINCH), so a program
// continued after a stop asks.
bool window_size_changed() {
    int columns, rows;
    tty_session_window_size(columns, rows);
    return columns != session.model.width || rows != session.model.height;
}

// A write that a signal interrupted gives up for a SIGTERM or SIGHUP that waits; on a screen also once the program
// has been continued, since the whole window is drawn again then and the program may be in the background now.
bool screen_write_interrupted_for_good() {
    return tty_signals_control_signal_waiting() || tty_signals_repaint_waiting();
}

// Keeps what of the stream's last line the pending bytes leave on the terminal: the bytes after the last line feed,
// bells left out (they are no text).
void note_stream_line(const terminal::Bytes& pending) {
    size_t line_start = pending.rfind('\n');
    if (line_start != terminal::Bytes::npos) session.stream_line.clear();
    for (size_t i = line_start == terminal::Bytes::npos ? 0 : line_start + 1; i < pending.size(); ++i) {
        if (session.stream_line.size() >= STREAM_LINE_LIMIT) break;
        if (pending[i] != '\a') session.stream_line.push_back(pending[i]);
    }
}

// A stream on a terminal cannot be drawn again; after a continuation the shell's lines stand below the prompt and
// the line typed so far: those are written again on a fresh line.
void rewrite_stream_line() {
    if (!session.stream_on_terminal || session.stream_line.empty()) return;
    session.output.pending.append("\r\n");
    session.output.pending.append(session.stream_line);
}

}  // namespace

void tty_session_repaint() {
    if (!session.output_is_console) return;
    terminal::terminal_view_forget(session.view, session.model.width, session.model.height, false);
    session.view.line_feed_returns = output_line_feed_returns();  // the shell may have changed the modes meanwhile
    terminal::screen_model_mark_all_dirty(session.model);
}

bool tty_session_locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
    for (const char* value : {lc_all, lc_ctype, lang})
        if (value != nullptr && value[0] != '\0') return names_utf8(value);
    return false;
}

void tty_session_window_size(int& columns, int& rows) {
    winsize size{};
    int result = os_calls_retry([&size] { return os.get_window_size(1, &size); });
    if (result < 0 || size.ws_col == 0 || size.ws_row == 0) {
        columns = FALLBACK_COLUMNS;
        rows = FALLBACK_ROWS;
        return;
    }
    columns = size.ws_col > LARGEST_COLUMNS ? LARGEST_COLUMNS : size.ws_col;
    rows = size.ws_row > LARGEST_ROWS ? LARGEST_ROWS : size.ws_row;
}

void tty_session_first_use() {
    if (session.started) return;
    session.started = true;
    session.output_is_console = output_is_terminal();
    session.input_is_console = os.isatty(0) == 1;
    session.utf8 = locale_is_utf8();
    if (session.output_is_console) {
        int columns, rows;
        tty_session_window_size(columns, rows);
        terminal::screen_model_init(session.model, columns, rows);
        terminal::terminal_view_init(session.view, columns, rows, session.utf8);
        session.view.line_feed_returns = output_line_feed_returns();
    }
    session.stream_on_terminal = os.isatty(1) == 1;
    if (session.stream_on_terminal) make_stream_glyph_table(session.stream_glyphs, session.utf8);
    session.output.pending.reserve(terminal::OUTPUT_BUFFER_CAPACITY);
    terminal::key_decoder_reset(session.decoder, session.utf8);
    output_writer_give_up_when(session.output_is_console ? screen_write_interrupted_for_good
                                                         : tty_signals_control_signal_waiting);
    tty_signals_prepare(session.output_is_console);
    if (session.input_is_console) tty_signals_open_wake_pipe();
    if (session.output_is_console || session.input_is_console) tty_signals_install_handlers();
    else tty_signals_ignore_broken_pipes();
    if (session.input_is_console && tty_signals_wake_fd() >= 0) session.wait_in_read = tty_signals_make_wake_timer();
    // Started as a background job: nothing is drawn or read before the program is in the foreground.
    if (session.output_is_console || session.input_is_console) tty_signals_wait_for_foreground();
    if (!exit_step_registered) {
        exit_step_registered = true;
        std::atexit(exit_step);  // NOLINT(cert-err33-c): cannot fail; 32 are guaranteed, the program makes two
    }
}

void tty_session_service() {
    if (!session.started) tty_session_first_use();
    if (!tty_signals_work_pending()) return;  // the usual case, on every primitive call
    bool resized = tty_signals_take_resize();
    bool continued = tty_signals_take_repaint();
    if (continued) {
        // Continued in the background (bg, kill -CONT), the program leaves the terminal's modes and screen alone;
        // each return to the foreground repaints once, however many continuations came in between.
        if (!tty_signals_wait_for_foreground()) return;  // a SIGTERM or SIGHUP ends it where it stands
        tty_signals_take_repaint();
        if (session.output_is_console && window_size_changed()) resized = true;
    }
    if (!session.output_is_console) {
        if (continued) rewrite_stream_line();
        return;
    }
    if (resized) follow_resize();
    if (continued) tty_session_repaint();
}

void tty_session_flush() {
    if (session.output_is_console) {
        if (!session.model.cursor_visible) tty_signals_note_cursor_may_be_hidden(true);
        terminal::terminal_view_sync(session.model, session.view, session.output.pending);
    }
    if (session.stream_on_terminal && !session.output_is_console) note_stream_line(session.output.pending);
    bool complete = output_writer_flush(session.output);
    if (!session.output_is_console) return;
    if (!complete) {
        // Some of the bytes never arrived: what the terminal shows is unknown now.
        terminal::terminal_view_forget(session.view, session.model.width, session.model.height, false);
        terminal::screen_model_mark_all_dirty(session.model);
    }
    tty_signals_note_cursor_may_be_hidden(session.view.visibility != terminal::ShownVisibility::Visible);
}

void tty_session_exit_step() {
    if (!session.started) return;
    tty_session_service();
    tty_session_flush();
    tty_signals_leave(false);
}

void tty_session_reset_state() {
    session = TtySession{};
    tty_signals_reset_state();
}

}  // namespace posix
