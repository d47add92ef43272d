// What the terminal shows, as far as the layer knows it, and the writer that brings it up to the screen model.
//
// The writer sends only the difference: changed cells as glyph runs joined by the cheapest cursor moves (or by
// rewriting an unchanged gap when that is shorter), erased tails with EL, blank rows down to the bottom with ED, and
// the cursor and its visibility only when they differ. A cell or cursor the layer cannot be sure of is unknown and
// never taken as matching anything.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/terminal/screen_model.h"
#include "platform/terminal/terminal_sequences.h"

namespace terminal {

constexpr uint16_t SHOWN_UNKNOWN = 0xFFFF;

enum class ShownVisibility : uint8_t { Unknown, Visible, Hidden };

struct TerminalView {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> cells;     // the byte each cell shows (0 shows as 32), or SHOWN_UNKNOWN
    std::vector<uint8_t> row_known;  // per row: no cell of it is unknown, so only the model's changes need a look
    bool cursor_known = false;       // false after the last column was written (pending wrap) or a non-ASCII glyph
    int cursor_x = 0;
    int cursor_y = 0;
    ShownVisibility visibility = ShownVisibility::Visible;
    bool line_feed_returns = false;  // the tty sends each LF as CR LF: a lone LF reaches column 1 of the next row
    // The terminal is known to be in the state the writer relies on (whole-screen scroll region, normal attributes,
    // no origin or insert mode, autowrap on, G0 US ASCII in use): false until the writer has put it back.
    bool state_known = false;
    Glyph glyphs[256];
};

// A terminal of the size whose content and cursor are unknown; the glyph table for the encoding.
void terminal_view_init(TerminalView& view, int width, int height, bool utf8);

// Forgets everything the terminal shows (after a resize or a stop), its state included, taking the new size.
void terminal_view_forget(TerminalView& view, int width, int height, bool visibility_known);

// Brings the terminal up to the model: cells of dirty rows, then the cursor and its visibility.
void terminal_view_sync(ScreenModel& model, TerminalView& view, Bytes& out);

// Brings the cells of dirty rows up to the model (cursor and visibility left as they are). Before a whole screen is
// drawn afresh (a clear, or the first drawing after the view was forgotten) the terminal's state is put back first.
void terminal_view_sync_cells(ScreenModel& model, TerminalView& view, Bytes& out);

// Scrolls the terminal's whole screen up by rows (0 < rows < height) with line feeds on the bottom row, so that the
// rows leaving the top go into the terminal's scrollback. The model's difference is written first, so that those
// rows are right; the caller then applies the same scroll to the model.
void terminal_view_scroll_up(ScreenModel& model, TerminalView& view, Bytes& out, int rows);

}  // namespace terminal
