// The screen-output primitives of a console that draws on a VT terminal: they change the screen model, and the model
// reaches the terminal at the host's next flush.
//
// This module defines the platform layer's screen primitives (get_screen_buffer_info, write_output_cells, the fills,
// scroll_screen_buffer, the cursor and the window) once for every such console. The console that links it (a tty,
// a terminal emulator in a page) is the host: it owns the records and implements the two functions below.
#pragma once

#include "platform/terminal/output_buffer.h"
#include "platform/terminal/screen_model.h"
#include "platform/terminal/terminal_view.h"

namespace terminal {

// The records the primitives work on: what the program sees, what the terminal shows, the bytes not yet written.
struct ScreenConsole {
    ScreenModel& model;
    TerminalView& view;
    OutputBuffer& output;
};

// Implemented by the host: does the first use and any pending work (a new size, a repaint), then gives the console's
// records, or null when output does not reach a terminal (the primitives then fail and change nothing).
ScreenConsole* screen_console_ready();

// Implemented by the host: writes the gathered bytes when the buffer has grown to its capacity.
void screen_console_flush_if_full(ScreenConsole& console);

// For the host, before raw bytes go to the terminal: the model's difference is gathered first, and afterwards nothing
// of what the terminal shows is known (the raw bytes may change any of it), so the next flush draws the whole window.
void screen_console_before_raw_bytes(ScreenConsole& console);

}  // namespace terminal
