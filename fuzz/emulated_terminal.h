// The terminal side of the difference writer's fuzz target: the test emulator that takes the writer's bytes, and the
// checks of what it shows against the view and the model. Built without coverage feedback, so that the fuzzer
// neither spends its time in the checks nor steers by their branches.
#pragma once

#include <cstdint>

#include "platform/terminal/screen_model.h"
#include "platform/terminal/terminal_view.h"

// A blank terminal of the size; utf8: it takes UTF-8 (else only ASCII may reach it); line_feed_returns: a lone LF
// also goes to column 1, as the tty's CR on LF makes it.
void emulated_terminal_start(int width, int height, bool utf8, bool line_feed_returns);

// Takes the writer's bytes: no sequence or control byte outside the list, no broken UTF-8, nothing but ASCII to a
// terminal that does not take UTF-8, no bell and no keyboard-protocol sequence.
void emulated_terminal_feed(const terminal::Bytes& bytes);

// What the view takes as known holds on the terminal: cells, cursor (with no wrap pending), visibility.
void emulated_terminal_check_view(const terminal::TerminalView& view);

// After a flush the terminal shows the model: its visibility, and once anything was drawn, every cell and the cursor.
void emulated_terminal_check_flushed(const terminal::ScreenModel& model, const terminal::TerminalView& view);

// A new window size: cells keep their places from the top-left.
void emulated_terminal_resize(int width, int height);

// What a terminal that lost its screen shows: other cells, the cursor elsewhere, a wrap perhaps pending, the cursor
// shown or hidden (unless keep_visibility), and perhaps a state another program left (scroll region, colour, origin,
// insert and no-wrap mode, line drawing), which the writer must put back before it writes a cell.
void emulated_terminal_scramble(uint8_t seed, uint8_t x, uint8_t y, bool keep_visibility);

void emulated_terminal_set_line_feed_returns(bool line_feed_returns);
