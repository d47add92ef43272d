// The console primitives in a browser page: the screen model drawn by a terminal emulator (xterm.js) through the
// difference writer, one write per flush, and key events that the page takes from its keydown and keyup listeners.
//
// The program runs on the page's one thread and blocks in wait_for_input and beep; the build suspends the program's
// stack there (ASYNCIFY) and resumes it when a key arrives or the tone has ended. Key events are queued by
// web_console_key, which the page calls at once from its listeners, also while the tone sounds; text that reaches
// the page as text (a soft keyboard, an input method, a paste) is queued as keys by web_console_text.
//
// The console's size is the page's: the page fits it to its window and keeps it for the program to read, and every
// primitive takes a new size as a terminal's host takes a resize (the model follows, the emulator is drawn anew).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/terminal/input_queue.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/screen_console.h"
#include "platform/virtual_keys.h"
#include "platform/web/web_library.h"
#include "platform/web/web_console_testing.h"

namespace web {

// The status of a run ended by Ctrl+C or Ctrl+Break, as a shell reports an end by SIGINT.
constexpr int INTERRUPTED_STATUS = 130;
constexpr uint32_t NO_CONTROL_EVENT = 0xFFFFFFFF;
constexpr size_t CONTROL_QUEUE_LIMIT = 16;  // control events kept; beyond it the newest are dropped

struct WebConsole {
    bool started = false;
    terminal::ScreenModel model;
    terminal::TerminalView view;
    terminal::OutputBuffer output;
    terminal::InputQueue queue;  // key records not yet taken
    platform::ControlHandler control_handler = nullptr;
    // Ctrl+C and Ctrl+Break events not yet handled: the first pending_control_count, oldest first.
    std::array<uint32_t, CONTROL_QUEUE_LIMIT> pending_controls{};
    size_t pending_control_count = 0;
};

WebConsole console;

namespace {

// The size the page has fitted the console to; the classic console's 80 x 25 when it gives none.
void page_size(int& columns, int& rows) {
    const int packed = web_library_size();
    columns = packed >> 16;
    rows = packed & 0xFFFF;
    if (columns < 1 || rows < 1) {
        columns = platform::DEFAULT_COLUMNS;
        rows = platform::DEFAULT_ROWS;
    }
}

// The page's console at the page's size: a blank model with the cursor visible in the top-left cell; what the
// emulator shows is taken as unknown until the first flush draws it.
void first_use() {
    if (console.started) return;
    console.started = true;
    int columns, rows;
    page_size(columns, rows);
    terminal::screen_model_init(console.model, columns, rows);
    terminal::terminal_view_init(console.view, columns, rows, true);
}

// A new size from the page, as a terminal's resize: the model takes it (keeping the cursor's row), and what the
// emulator shows is unknown until the next flush draws it all again.
void follow_resize() {
    int columns, rows;
    page_size(columns, rows);
    if (columns == console.model.width && rows == console.model.height) return;
    terminal::screen_model_resize(console.model, columns, rows);
    terminal::terminal_view_forget(console.view, columns, rows, true);
}

// Brings the emulator up to the model and hands it everything gathered, in one write.
void flush() {
    first_use();
    follow_resize();
    terminal::terminal_view_sync(console.model, console.view, console.output.pending);
    if (console.output.pending.empty()) return;
    web_library_write(reinterpret_cast<const uint8_t*>(console.output.pending.data()), console.output.pending.size());
    console.output.pending.clear();
}

// Each Ctrl+C or Ctrl+Break goes to the program's handler in turn; one it leaves unhandled ends the run at once,
// without a message, the last screen left showing.
void deliver_control_events() {
    while (console.pending_control_count > 0) {
        uint32_t event = console.pending_controls[0];
        std::copy(console.pending_controls.begin() + 1,
                  console.pending_controls.begin() + static_cast<std::ptrdiff_t>(console.pending_control_count),
                  console.pending_controls.begin());
        --console.pending_control_count;
        if (console.control_handler != nullptr && console.control_handler(event)) continue;
        flush();
        web_library_ended(INTERRUPTED_STATUS, 1);
        std::_Exit(INTERRUPTED_STATUS);
    }
}

// Ctrl+C is the character 3 with Ctrl (and without Alt, which makes it another character); Ctrl+Break is the Pause
// key with Ctrl. On a console with processed input neither arrives as a key.
uint32_t control_event_of(const platform::KeyEventRecord& key) {
    const uint32_t ctrl = platform::LEFT_CTRL_PRESSED | platform::RIGHT_CTRL_PRESSED;
    const uint32_t alt = platform::LEFT_ALT_PRESSED | platform::RIGHT_ALT_PRESSED;
    if ((key.control_key_state & ctrl) == 0 || (key.control_key_state & alt) != 0) return NO_CONTROL_EVENT;
    if (key.ascii_char == 3) return platform::CTRL_C_EVENT;
    if (key.virtual_key_code == VK_PAUSE || key.virtual_key_code == VK_CANCEL) return platform::CTRL_BREAK_EVENT;
    return NO_CONTROL_EVENT;
}

// Queues a key record; a full queue drops its oldest.
void queue_key(const platform::KeyEventRecord& key) {
    terminal::input_queue_push(console.queue, platform::InputRecord{platform::InputEventType::Key, key});
}

}  // namespace

// Called by the page for every keydown and keyup it takes: the key's virtual-key code and set-1 scan code, the
// Unicode code point of its character (0 for none) and the control-key state. The character becomes its byte in
// code page 437; one the code page lacks gives none, and so does one the code page shows as a control byte's glyph
// (an arrow typed with AltGr is no Escape, a note no Enter).
extern "C" void web_console_key(int key_down, int virtual_key_code, int virtual_scan_code, int code_point,
                                int control_key_state) {
    first_use();
    platform::KeyEventRecord key{};
    key.key_down = key_down != 0;
    key.repeat_count = 1;
    key.virtual_key_code = static_cast<uint16_t>(virtual_key_code);
    key.virtual_scan_code = static_cast<uint16_t>(virtual_scan_code);
    int byte = code_point > 0 ? terminal::key_decoder_typed_byte(static_cast<uint32_t>(code_point)) : 0;
    key.ascii_char = static_cast<uint8_t>(byte > 0 ? byte : 0);
    key.control_key_state = static_cast<uint32_t>(control_key_state);
    uint32_t event = control_event_of(key);
    if (event != NO_CONTROL_EVENT) {
        bool room = console.pending_control_count < CONTROL_QUEUE_LIMIT;
        if (key.key_down && room) console.pending_controls[console.pending_control_count++] = event;
        return;
    }
    queue_key(key);
}

// Called by the page for each character that arrives as text, not as a key: a key down and a key up, as a terminal
// gives a typed character. The character becomes its byte by the same code page 437 rule as a key's; a printable
// ASCII character comes from its key on the US layout (with Shift where the layout needs it), any other from no key.
extern "C" void web_console_text(int code_point) {
    first_use();
    const int byte = code_point > 0 ? terminal::key_decoder_typed_byte(static_cast<uint32_t>(code_point)) : -1;
    if (byte <= 0) return;
    platform::KeyEventRecord key{};
    key.key_down = true;
    key.repeat_count = 1;
    key.ascii_char = static_cast<uint8_t>(byte);
    const platform::LayoutKey* layout = code_point < 0x80 ? platform::virtual_keys_layout_key(key.ascii_char) : nullptr;
    if (layout != nullptr) {
        key.virtual_key_code = layout->virtual_key_code;
        key.virtual_scan_code = layout->virtual_scan_code;
        key.control_key_state = layout->shift ? platform::SHIFT_PRESSED : 0;
    }
    queue_key(key);
    key.key_down = false;
    queue_key(key);
}

void web_console_reset_state() { console = WebConsole{}; }

}  // namespace web

namespace terminal {

// The page's console is always there, at the size the page gives it now.
ScreenConsole* screen_console_ready() {
    static ScreenConsole records{web::console.model, web::console.view, web::console.output};
    web::first_use();
    web::follow_resize();
    return &records;
}

void screen_console_flush_if_full(ScreenConsole& records) {
    if (output_buffer_full(records.output)) web::flush();
}

}  // namespace terminal

namespace platform {

using web::console;

bool input_is_console() { return true; }

// The page's keys need no mode: the page takes every key itself.
bool enable_processed_input() { return true; }

bool peek_console_input(InputRecord& record) {
    web::first_use();
    web::deliver_control_events();
    return terminal::input_queue_peek(console.queue, record);
}

bool read_console_input(InputRecord& record) {
    if (!peek_console_input(record)) return false;
    return terminal::input_queue_take(console.queue, record);
}

bool set_console_ctrl_handler(ControlHandler handler, bool add) {
    if (add && handler != nullptr) console.control_handler = handler;
    if (!add && handler == console.control_handler) console.control_handler = nullptr;
    return true;
}

// Flushes, then lets the page run until it takes a key. Every key (Ctrl+C and Ctrl+Break too) ends the wait as it
// arrives, and nothing else can change what the keyboard reader sees, so the time does not bound the wait: an idle
// page runs nothing.
void wait_for_input(uint32_t milliseconds) {
    web::flush();
    if (milliseconds == 0 || !terminal::input_queue_empty(console.queue) || console.pending_control_count > 0) return;
    web::web_library_wait();
}

// A page has no redirected input.
int read_stdin_byte() { return -1; }

// Raw bytes reach the emulator after the model's difference; afterwards nothing of what it shows is known.
bool write_file(const uint8_t* bytes, uint32_t count, uint32_t& written) {
    terminal::screen_console_before_raw_bytes(*terminal::screen_console_ready());
    console.output.pending.append(reinterpret_cast<const char*>(bytes), count);
    written = count;
    if (terminal::output_buffer_full(console.output)) web::flush();
    return true;
}

// The screen first, then the tone; returns when it has ended (or its time has passed, where the page has no sound).
void beep(uint32_t frequency, uint32_t duration_ms) {
    web::flush();
    web::web_library_beep(frequency, duration_ms);
}

// The last screen reaches the emulator and stays; the page learns the status and offers a new run. No exit steps
// run: a build without an exit of the run-time keeps no atexit handlers, and the only one the services register
// (taking the control handler away) has nothing to restore on a page.
void exit_process(int status) {
    web::flush();
    web::web_library_ended(status, 0);
    std::_Exit(status);
}

}  // namespace platform
