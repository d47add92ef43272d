// The screen-output primitives on a terminal: they change the screen model, and the model reaches the terminal at
// the next flush. In stream mode (standard output not a terminal) only write_file and beep do anything.
#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/os_calls.h"
#include "platform/posix/terminal_session.h"

namespace platform {
namespace {

using posix::session;

constexpr uint16_t CONSOLE_ATTRIBUTES = 7;

// First use and pending signal work; true when standard output is a terminal.
bool console_ready() {
    posix::session_service();
    return session.output_console;
}

// Sleeps for the time, going on after interruptions.
void sleep_ms(uint32_t milliseconds) {
    struct timespec request{static_cast<time_t>(milliseconds / 1000),
                            static_cast<long>(milliseconds % 1000) * 1000000L};
    struct timespec remaining{};
    while (posix::os.nanosleep(&request, &remaining) < 0 && errno == EINTR) request = remaining;
}

}  // namespace

// The model's size and cursor; the window is the whole buffer, the attribute always 7.
bool get_screen_buffer_info(ScreenBufferInfo& info) {
    if (!console_ready()) return false;
    const posix::ScreenModel& model = session.model;
    info.size = {static_cast<int16_t>(model.width), static_cast<int16_t>(model.height)};
    info.cursor = model.cursor;
    info.attributes = CONSOLE_ATTRIBUTES;
    info.window = {0, 0, static_cast<int16_t>(model.width - 1), static_cast<int16_t>(model.height - 1)};
    return true;
}

// Cells change in the model only; the terminal sees them at the next flush.
bool write_output_cells(const uint8_t* chars, int count, Coord at, uint16_t attributes) {
    if (!console_ready()) return false;
    return posix::screen_model_write_cells(session.model, chars, count, at, attributes);
}

// Attributes are kept in the model but never shown: colours are never changed.
bool fill_output_attribute(uint16_t attributes, int count, Coord at) {
    if (!console_ready()) return false;
    return posix::screen_model_fill_attribute(session.model, attributes, count, at);
}

// Fills cells of the model, on through following rows.
bool fill_output_character(uint8_t ch, int count, Coord at) {
    if (!console_ready()) return false;
    return posix::screen_model_fill_character(session.model, ch, count, at);
}

// A scroll of the whole buffer upwards is done by the terminal itself, so that the rows leaving the top go into its
// scrollback; every other shape is drawn from the model at the next flush.
bool scroll_screen_buffer(Rect source, Coord destination, CharCell fill) {
    if (!console_ready()) return false;
    int rows = posix::whole_buffer_scroll_rows(session.model, source, destination);
    if (rows > 0) {
        posix::terminal_scroll_up(session.model, session.view, session.output.pending, rows);
        posix::output_flush_if_full(session.output);
    }
    return posix::screen_model_scroll(session.model, source, destination, fill);
}

// Moves the model's cursor; the terminal's follows at the next flush.
bool set_cursor_position(Coord at) {
    if (!console_ready() || !posix::screen_model_contains(session.model, at)) return false;
    session.model.cursor = at;
    session.model.touched = true;
    return true;
}

// The model's cursor visibility.
bool get_cursor_visible(bool& visible) {
    if (!console_ready()) return false;
    visible = session.model.cursor_visible;
    return true;
}

// Sets the model's visibility; the terminal is told at a flush only if it then differs.
bool set_cursor_visible(bool visible) {
    if (!console_ready()) return false;
    session.model.cursor_visible = visible;
    return true;
}

// The window always covers the whole buffer: only that window can be set.
bool set_window(Rect window) {
    if (!console_ready()) return false;
    const posix::ScreenModel& model = session.model;
    return window.left == 0 && window.top == 0 && window.right == model.width - 1 &&
           window.bottom == model.height - 1;
}

// Gathers the bytes unchanged; they are written when the buffer is full or at the next flush point.
bool write_file(const uint8_t* bytes, uint32_t count, uint32_t& written) {
    posix::session_service();
    written = 0;
    if (session.output_console) {
        // Raw bytes on a terminal: the model first; afterwards nothing of what the terminal shows is known.
        posix::terminal_sync(session.model, session.view, session.output.pending);
        posix::terminal_view_forget(session.view, session.model.width, session.model.height, false);
    }
    posix::OutputBuffer& output = session.output;
    if (session.stream_on_terminal) {
        // A terminal reading the stream still gets no control sequence from the bytes: each shows as a glyph.
        for (; written < count; ++written) {
            const posix::Glyph& glyph = session.stream_glyphs[bytes[written]];
            output.pending.append(reinterpret_cast<const char*>(glyph.bytes), glyph.length);
            if (output.pending.size() >= terminal::OUTPUT_BUFFER_CAPACITY && !posix::output_flush(output)) return false;
        }
        return true;
    }
    while (written < count) {
        size_t room = terminal::OUTPUT_BUFFER_CAPACITY > output.pending.size()
                          ? terminal::OUTPUT_BUFFER_CAPACITY - output.pending.size()
                          : 0;
        size_t take = count - written < room ? count - written : room;
        output.pending.append(reinterpret_cast<const char*>(bytes + written), take);
        written += static_cast<uint32_t>(take);
        if (output.pending.size() >= terminal::OUTPUT_BUFFER_CAPACITY && !posix::output_flush(output)) return false;
    }
    return true;
}

// On a terminal (a screen or a stream on a tty), its bell after the pending output, and back at once: the terminal
// plays the bell itself and never says when it ends, so waiting would only hold up the keys typed after it. Output
// that reaches no terminal rings nothing; there the tone's time passes.
void beep(uint32_t, uint32_t duration_ms) {
    posix::session_service();
    posix::session_flush();
    if (session.output_console || session.stream_on_terminal) {
        posix::emit_bell(session.output.pending);
        posix::output_flush(session.output);
        return;
    }
    sleep_ms(duration_ms);
}

}  // namespace platform
