// The input primitives on the Windows console: the input mode, key records as the console gives them, the control
// events posted by the console's handler thread, waiting on the input handle, and standard input read as a stream.
#include "platform/buffered_input.h"
#include "platform/platform.h"
#include "platform/text_mode.h"
#include "platform/windows/kernel32.h"

namespace platform {
namespace {

constexpr uint32_t ENABLE_PROCESSED_INPUT = 0x0001;
constexpr uint32_t STDIN_CHUNK = 4096;

// The program's control handler, called on the main thread; and standard input's stream state.
struct ConsoleInput {
    ControlHandler control_handler = nullptr;
    TextModeReader stdin_reader;
    BufferedInput stdin_input;
};

ConsoleInput input;

// Hands the control events the console's thread posted to the program's handler, on this thread. The console's
// thread ends the process once they are handed on.
void deliver_control_events() {
    uint32_t events = windows::kernel32_take_posted_events();
    if (events == 0) return;
    for (uint32_t event = 0; event < 32; ++event) {
        if ((events & (1u << event)) != 0 && input.control_handler != nullptr) input.control_handler(event);
    }
    windows::kernel32_events_taken();
}

InputRecord record_of(const windows::InputEvent& event) {
    InputRecord record{};
    if (!event.is_key) {
        record.type = InputEventType::Other;
        return record;
    }
    record.type = InputEventType::Key;
    record.key = {event.key_down,          event.repeat_count, event.virtual_key_code,
                  event.virtual_scan_code, event.ascii_char,   event.control_key_state};
    return record;
}

// The next raw byte of standard input, read 4 KiB at a time; -1 at the end.
int next_raw_stdin_byte() {
    return buffered_next(input.stdin_input, STDIN_CHUNK, [](uint8_t* bytes, size_t size) {
        return static_cast<long long>(windows::kernel32_read_stdin(bytes, static_cast<uint32_t>(size)));
    });
}

}  // namespace

bool input_is_console() {
    windows::kernel32_take_handles();
    return windows::kernel32_input_is_console();
}

// Adds processed input (Ctrl+C as an interrupt) to the mode found; everything else of the mode stays.
bool enable_processed_input() {
    windows::kernel32_take_handles();
    return windows::kernel32_add_input_mode(ENABLE_PROCESSED_INPUT);
}

bool peek_console_input(InputRecord& record) {
    windows::kernel32_take_handles();
    deliver_control_events();
    windows::InputEvent event{};
    if (!windows::kernel32_peek_input(event)) return false;
    record = record_of(event);
    return true;
}

bool read_console_input(InputRecord& record) {
    windows::InputEvent event{};
    if (!windows::kernel32_read_input(event)) return false;
    record = record_of(event);
    return true;
}

// The console's handler is installed at the first call, and stays: it puts the console back on Ctrl+C, Ctrl+Break
// and closing whether or not the program has a handler. The program's handler receives the close events.
bool set_console_ctrl_handler(ControlHandler handler, bool add) {
    windows::kernel32_install_handler_routine();
    if (add && handler != nullptr) input.control_handler = handler;
    if (!add && handler == input.control_handler) input.control_handler = nullptr;
    windows::kernel32_post_close_events(input.control_handler != nullptr);
    return true;
}

void wait_for_input(uint32_t milliseconds) {
    windows::kernel32_take_handles();
    windows::kernel32_wait_input(milliseconds);
}

// Standard input as a stream in text mode.
int read_stdin_byte() {
    windows::kernel32_take_handles();
    return text_mode_next(input.stdin_reader, next_raw_stdin_byte);
}

}  // namespace platform
