// The text screen: clearing, printing text, numbers and line ends at a cursor the layer moves itself, wrapping at
// the right edge, scrolling past the bottom, and the control bytes BEL, BS, TAB, LF and CR. When standard output is
// not a console the bytes pass through unchanged (stream mode).
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/text.h"

// --- For the game ---
void clear_screen();
void print_text(const Text& text, bool line_ends);
void print_number(float value, bool line_ends);
void print_line_end();
// The printed form of a number: `digits` significant digits, no trailing point, a blank in front unless negative.
Text format_number(double value, int digits);

// --- For the line input ---
// The first use of the console services: takes the standard handles and switches processed input on for a console
// input. Every screen operation does this itself; the line input calls it before it first reads.
void take_standard_handles();
// Writes the bytes at the cursor, or passes them on unchanged in stream mode. With `force` an empty write still
// settles the console: a pending wrap is carried out, a resized window taken and the cursor placed in the view.
void console_write(const uint8_t* bytes, size_t count, bool force);
void beep();

struct ScreenSize {
    int columns;
    int rows;
};
ScreenSize screen_size();
// The size as the console has it now: a window resized since the last write is taken first.
ScreenSize current_screen_size();

struct CursorCell {
    int column;  // 1-based; 0 when the console cannot be asked
    int row;     // 1-based, counted from the window's first row; 0 when the console cannot be asked
};
CursorCell cursor_position();

struct SetCursorResult {
    int status;  // 0 done, 1 refused
    int result;  // (row mod 256) * 256 + (column mod 256), plus CURSOR_WAS_VISIBLE when the cursor was visible before
};

// set_cursor's visibility codes: show the cursor, hide it, or leave it as it is (any code below 0 leaves it).
constexpr int CURSOR_SHOWN = 1;
constexpr int CURSOR_HIDDEN = 0;
constexpr int CURSOR_KEEP_VISIBILITY = -1;
// The flag of set_cursor's result that says the cursor was visible before the call.
constexpr int CURSOR_WAS_VISIBLE = 65536;

// Row and column 0 stand for the cursor's current ones; visibility is one of the codes above.
SetCursorResult set_cursor(int row, int column, int visibility);
