// The screen buffer as the program sees it: cells, cursor and its visibility, updated by the console primitives.
//
// Pure data and operations; nothing here writes to a terminal. Rows that an operation changed are marked dirty so
// that the terminal writer compares only those rows with what the terminal shows.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace terminal {

struct ScreenModel {
    int width = 0;
    int height = 0;
    std::vector<platform::CharCell> cells;  // width * height, row by row
    std::vector<uint8_t> row_dirty;         // per row: changed since the terminal was last brought up to date
    std::vector<int> dirty_first;           // per dirty row: the columns from dirty_first to dirty_end (exclusive)
    std::vector<int> dirty_end;             // hold every change; outside them the row is as when last brought up
    std::vector<uint8_t> row_blanked;       // per row: filled with blanks from end to end since then
    int blanked_rows = 0;                   // how many rows are so far
    bool cleared = false;  // every row was: the window was cleared, and the terminal must be cleared for real
    platform::Coord cursor{0, 0};
    bool cursor_visible = true;
    bool touched = false;  // a cell or the cursor has been set: until then the terminal is left as it is
};

// A blank buffer of the size, cursor in the top-left cell, visible; no row dirty.
void screen_model_init(ScreenModel& model, int width, int height);

// Takes a new size. The cells keep their places from the top-left, except that when the new height would leave the
// cursor's row out, rows are dropped from the top so that the cursor's row is the new bottom row.
void screen_model_resize(ScreenModel& model, int width, int height);

bool screen_model_contains(const ScreenModel& model, platform::Coord at);

inline platform::CharCell& screen_model_cell(ScreenModel& model, int x, int y) {
    return model.cells[static_cast<size_t>(y) * static_cast<size_t>(model.width) + static_cast<size_t>(x)];
}
inline const platform::CharCell& screen_model_cell(const ScreenModel& model, int x, int y) {
    return model.cells[static_cast<size_t>(y) * static_cast<size_t>(model.width) + static_cast<size_t>(x)];
}

// A cell shows as a blank (byte 0 and byte 32 look the same).
inline bool screen_model_cell_is_blank(uint8_t ch) { return ch == 0 || ch == ' '; }

// Writes the characters into one row from `at`, cut at the row's end. False when `at` lies outside the buffer.
bool screen_model_write_cells(ScreenModel& model, const uint8_t* chars, int count, platform::Coord at,
                              uint16_t attributes);

// Sets count cells from `at`, on through the following rows, cut at the buffer's end. Blank fills that cover every
// row of the window end to end since the last flush (the console services' clear) set `cleared`.
bool screen_model_fill_attribute(ScreenModel& model, uint16_t attributes, int count, platform::Coord at);
bool screen_model_fill_character(ScreenModel& model, uint8_t ch, int count, platform::Coord at);

// Moves the source rectangle's cells so that its top-left cell lands on the destination; the source cells the
// destination does not cover take the fill. Both are cut to the buffer. False when the source lies outside it.
bool screen_model_scroll(ScreenModel& model, platform::Rect source, platform::Coord destination,
                         platform::CharCell fill);

// The rows of a scroll of the whole buffer upwards (every column of rows n to the bottom onto the top-left cell),
// or 0 when the call has another shape.
int screen_model_whole_scroll_rows(const ScreenModel& model, platform::Rect source, platform::Coord destination);

void screen_model_mark_all_dirty(ScreenModel& model);

// The terminal has been brought up to the model: no row is dirty, and no clear waits.
void screen_model_mark_clean(ScreenModel& model);

}  // namespace terminal
