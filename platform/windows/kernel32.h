// The KERNEL32 console functions the Windows console implementation calls, behind plain functions and records of our
// own, so that windows.h (whose VK_*, *_PRESSED, ENHANCED_KEY and CTRL_*_EVENT macros would replace the constants of
// platform/platform.h) is included by kernel32.cpp alone. Nothing here includes platform.h either.
//
// The control events are taken here as well: the console calls its handler on a thread of its own; what that thread
// does is kept to console functions on state made before it can run (see kernel32_install_handler_routine).
#pragma once

#include <cstdint>

namespace windows {

// A rectangle of buffer cells, inclusive on all four sides.
struct CellRect {
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;
};

// What GetConsoleScreenBufferInfo reports.
struct BufferState {
    int16_t width;
    int16_t height;
    int16_t cursor_x;
    int16_t cursor_y;
    uint16_t attributes;
    CellRect window;
};

// One console input record: a key event, or some other event (focus, mouse, buffer size, menu). The key fields
// are spelt as platform::KeyEventRecord's.
struct InputEvent {
    bool is_key;
    bool key_down;
    uint16_t repeat_count;
    uint16_t virtual_key_code;
    uint16_t virtual_scan_code;
    uint8_t ascii_char;
    uint32_t control_key_state;
};

// Takes the standard handles, once; later calls do nothing. Notes the input mode and the cursor's visibility as
// found, which every way out puts back, and installs the control handler before anything of the console changes.
void kernel32_take_handles();

// True when the standard handle is a console (GetConsoleMode succeeds on it).
bool kernel32_input_is_console();
bool kernel32_output_is_console();

// Adds mode bits to the console input mode (the mode found is kept for the way out).
bool kernel32_add_input_mode(uint32_t bits);

// The oldest waiting input record, left for kernel32_read_input; false when none waits or the console cannot be
// read. The waiting records are taken off the console's queue many at a time (PeekConsoleInputA, then
// ReadConsoleInputA of as many) and handed out here one by one, in their order; once the queue was found empty it
// is not asked again until the next wait or for 10 ms.
bool kernel32_peek_input(InputEvent& event);
// Takes the record the last peek gave; false when none was peeked or it could not be taken.
bool kernel32_read_input(InputEvent& event);

// Puts the cursor where the program last placed it and shows or hides it as last asked (both are kept here
// until something can show them: a wait, a read of standard input, a tone, a window move, the end), reads the
// buffer's state after an idle wait, then waits on the console input handle, and on the control handler's wake-up,
// for at most the time. When the wait or the last read of the input failed, it sleeps the time instead, so that a
// console that keeps failing is no busy loop.
void kernel32_wait_input(uint32_t milliseconds);

// Reads raw bytes of standard input (ReadFile); 0 at the end of the input or on failure.
uint32_t kernel32_read_stdin(uint8_t* bytes, uint32_t count);

// The buffer's size, window and attribute as GetConsoleScreenBufferInfo reports them. They are read at the start of a
// wait that follows one that ran out (so at most 25 ms before a key ends the wait, and never on the way from a key
// to its echo), after the window was moved, and when a buffer-size record was taken; the cursor is where the program
// last placed it.
bool kernel32_buffer_state(BufferState& state);
// Writes one row segment of cells (WriteConsoleOutputA) with one attribute. Cells the console refuses are given to
// it again at the next wait (the layer's cursor goes on after them), up to four segments; beyond that, false.
bool kernel32_write_cells(const uint8_t* chars, int count, int16_t x, int16_t y, uint16_t attributes);
bool kernel32_fill_attribute(uint16_t attributes, int count, int16_t x, int16_t y);
bool kernel32_fill_character(uint8_t ch, int count, int16_t x, int16_t y);
bool kernel32_scroll(CellRect source, int16_t to_x, int16_t to_y, uint8_t fill_ch, uint16_t fill_attributes);
// Places the cursor; the console is told at the next wait (at once when the cell lies outside the window, where
// the console would move its window to show the cursor). False for a cell outside the buffer.
bool kernel32_set_cursor_position(int16_t x, int16_t y);
// The visibility last asked for (read from the console once, when it is not known).
bool kernel32_cursor_visible(bool& visible);
// Shows or hides the cursor at the next wait; the cursor's size stays as it is.
bool kernel32_set_cursor_visible(bool visible);
bool kernel32_set_window(CellRect window);
bool kernel32_write_file(const uint8_t* bytes, uint32_t count, uint32_t& written);
void kernel32_beep(uint32_t frequency, uint32_t duration_ms);

// Installs the console's control handler of this program, once (the first use of the console has done it already).
// Ctrl+C and Ctrl+Break end the process from the handler's thread, as the console's default action does, once the
// console is put back as found, with the status of an interrupted program (0xC000013A). The close, log-off and
// shut-down events are posted for the main thread once kernel32_post_close_events(true) has been called, and end the
// process in the same way otherwise.
void kernel32_install_handler_routine();
// Whether close events go to the main thread (a program handler is installed there). A posted event ends the
// process once the main thread has taken it, or after a second if it does not.
void kernel32_post_close_events(bool post);
// The control events posted since the last call, one bit per event number; clears them.
uint32_t kernel32_take_posted_events();

// Tells the handler's thread that the main thread has handed the posted events to the program.
void kernel32_events_taken();

// Puts the input mode and the cursor's visibility back as they were found (on the main thread, the cursor's
// place as the program left it first).
void kernel32_restore_console();

}  // namespace windows
