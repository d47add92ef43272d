// The terminal host of the shared screen primitives (platform/terminal/screen_console), and the two output primitives
// that are the tty's own: raw bytes and the bell. In stream mode (standard output not a terminal) only write_file and
// beep do anything.
#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/os_calls.h"
#include "platform/posix/tty_session.h"
#include "platform/terminal/screen_console.h"

namespace platform {
namespace {

using posix::session;

// Sleeps for the time; an interruption sleeps on for the time that was left.
void sleep_ms(uint32_t milliseconds) {
    timespec request{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    posix::os_calls_retry([&request] {
        timespec remaining{};
        int result = posix::os.nanosleep(&request, &remaining);
        request = remaining;
        return result;
    });
}

}  // namespace

}  // namespace platform

namespace terminal {

// First use and pending signal work; the session's records when standard output is a terminal.
ScreenConsole* screen_console_ready() {
    static ScreenConsole console{posix::session.model, posix::session.view, posix::session.output};
    posix::tty_session_service();
    return posix::session.output_is_console ? &console : nullptr;
}

void screen_console_flush_if_full(ScreenConsole& console) { posix::output_writer_flush_if_full(console.output); }

}  // namespace terminal

namespace platform {

// Gathers the bytes unchanged; they are written when the buffer is full or at the next flush point.
bool write_file(const uint8_t* bytes, uint32_t count, uint32_t& written) {
    posix::tty_session_service();
    written = 0;
    if (session.output_is_console) {
        // Raw bytes on a terminal: the model first; afterwards nothing of what the terminal shows is known.
        terminal::ScreenConsole records{session.model, session.view, session.output};
        terminal::screen_console_before_raw_bytes(records);
    }
    terminal::OutputBuffer& output = session.output;
    if (session.stream_on_terminal) {
        // A terminal reading the stream still gets no control sequence from the bytes: each shows as a glyph.
        for (; written < count; ++written) {
            const terminal::Glyph& glyph = session.stream_glyphs[bytes[written]];
            output.pending.append(reinterpret_cast<const char*>(glyph.bytes), glyph.length);
            if (!posix::output_writer_flush_if_full(output)) return false;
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
        if (!posix::output_writer_flush_if_full(output)) return false;
    }
    return true;
}

// On a terminal (a screen or a stream on a tty), its bell after the pending output, and back at once: the terminal
// plays the bell itself and never says when it ends, so waiting would only hold up the keys typed after it. Output
// that reaches no terminal rings nothing; there the tone's time passes.
void beep(uint32_t, uint32_t duration_ms) {
    posix::tty_session_service();
    posix::tty_session_flush();
    if (session.output_is_console || session.stream_on_terminal) {
        terminal::emit_bell(session.output.pending);
        posix::output_writer_flush(session.output);
        return;
    }
    sleep_ms(duration_ms);
}

}  // namespace platform
