// An in-memory console for tests: a screen buffer of any size with a window anywhere in it, cells with attributes,
// a cursor with visibility, a current attribute, queued input events, redirected input and output as byte strings,
// and every primitive able to fail on demand. It stands behind platform/platform.h when tests link it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/text_mode.h"

namespace memory_console {

// Every primitive that can fail; a set flag makes each call of that primitive fail until cleared.
struct Failures {
    bool get_screen_buffer_info = false;
    bool write_output_cells = false;
    // While above 0, each write_output_cells call fails and counts it down (to fail only the next few).
    int write_output_cells_fail_count = 0;
    bool fill_output_attribute = false;
    bool fill_output_character = false;
    bool scroll_screen_buffer = false;
    bool set_cursor_position = false;
    bool get_cursor_visible = false;
    bool set_cursor_visible = false;
    bool set_window = false;
    bool write_file = false;
    bool peek_console_input = false;
    bool read_console_input = false;
    bool enable_processed_input = false;
    // Largest count one write_file call takes (0: no limit), to make short writes.
    uint32_t write_file_chunk = 0;
    // write_file takes nothing and reports success (a zero-length write).
    bool write_file_takes_nothing = false;
};

struct State {
    // Standard output: a console screen buffer, or a byte stream when output_is_console is false.
    bool output_is_console = true;
    int width = platform::DEFAULT_COLUMNS;
    int height = platform::DEFAULT_ROWS;
    std::vector<platform::CharCell> cells;  // width * height, row by row
    platform::Rect window{0, 0, platform::DEFAULT_COLUMNS - 1, platform::DEFAULT_ROWS - 1};
    platform::Coord cursor{0, 0};
    bool cursor_visible = true;
    uint16_t attributes = platform::DEFAULT_ATTRIBUTES;
    std::string stream_output;  // bytes written with write_file

    // Standard input: key events when input_is_console, else the bytes of a redirected stream.
    bool input_is_console = true;
    std::deque<platform::InputRecord> input;
    std::string stdin_bytes;
    size_t stdin_position = 0;
    platform::TextModeReader stdin_reader;  // CR LF and byte 26 handling of read_stdin_byte
    bool processed_input_enabled = false;
    platform::ControlHandler control_handler = nullptr;
    // Control events delivered (to the installed handler) at the next peek_console_input. An event that no handler
    // takes (none installed, or it returns false) ends the program as the console's default action does: ProgramExit
    // with CONTROL_EXIT_STATUS.
    std::deque<uint32_t> pending_control_events;

    Failures failures;

    // Counters for assertions.
    int beeps = 0;
    int write_cells_calls = 0;
    long long cells_written = 0;  // characters the write_output_cells calls that succeeded took, cut cells included
    int scroll_calls = 0;
    int set_window_calls = 0;
    int waits = 0;
    // How many wait_for_input calls in a row may find the input queue empty before the console throws InputExhausted.
    int idle_waits_allowed = 4;
    int idle_waits = 0;  // wait_for_input calls in a row that found nothing
    // Steps a test stages between keys: when a wait finds the input queue empty, the oldest step runs (it may
    // resize the window and queue more keys) in place of an idle wait.
    std::deque<std::function<void()>> when_idle;
    int info_calls = 0;  // get_screen_buffer_info calls, failed ones included
    uint32_t last_beep_frequency = 0;
    uint32_t last_beep_duration_ms = 0;
    // write_cells_calls as it stood at the last beep, to tell what was on the screen when the tone sounded.
    int write_cells_calls_at_last_beep = -1;
};

// The status a control event ends the program with when no handler takes it.
constexpr int CONTROL_EXIT_STATUS = 130;

// Thrown by exit_process, so that a test can run the program to its end.
struct ProgramExit {
    int status;
};

// Thrown by wait_for_input when no input is queued and none can come, so a test never hangs.
struct InputExhausted {};

// The one console of the test process.
State& state();

// A fresh console: a buffer of width x height blanks in the attribute, the window over the given rows (all columns),
// the cursor at the window's top-left, visible; no input; no failures. The console services' own program-wide state
// is not reset here (see tests' fixtures).
void reset(int width, int height, int window_top, int window_bottom,
           uint16_t attributes = platform::DEFAULT_ATTRIBUTES);

platform::CharCell cell(int x, int y);
// The characters of buffer row y, with trailing blanks removed.
std::string row_text(int y);
// The characters of window row r (0-based from the window's top), with trailing blanks removed.
std::string window_row_text(int r);

// A console whose buffer is its window (a terminal) takes a new size, as a terminal's window does when the user
// drags it: the cells keep their places from the top-left, except that when the new height would leave the cursor's
// row out, rows are dropped from the top so that the cursor's row is the new bottom row; the cursor keeps its cell,
// its column cut to the new width.
void resize_window(int width, int height);

// Queues a key press (and its release) as the console would deliver it.
void queue_key(uint8_t ascii_char, uint16_t virtual_key_code, uint16_t virtual_scan_code,
               uint32_t control_key_state = 0);
// Queues a press and release for each byte as a US keyboard gives it: printable ASCII with its key's virtual-key and
// scan code (Shift held for upper-case letters and shifted symbols), Enter (13), Backspace (8), Tab (9) and
// Escape (27) as their keys; every other byte with virtual key 0 and scan code 0.
void queue_text(const std::string& keys);

}  // namespace memory_console
