// The operations of the screen model: cell writes, fills, scrolls, resizing.
#include "platform/terminal/screen_model.h"

#include <algorithm>

namespace terminal {
namespace {

// Resizing and initialising fill with this cell, so it also decides what newly exposed area holds:
// a space with the default attributes.
constexpr platform::CharCell BLANK_CELL{' ', platform::DEFAULT_ATTRIBUTES};

// Marks the columns from `from` to `to` (exclusive) of row y as changed.
void mark_cells_dirty(ScreenModel& model, int y, int from, int to) {
    // Each row keeps a single range, so two separate changes are joined with the gap between them:
    // columns 2 to 5 and then 10 to 12 give 2 to 12. On a clean row the old bounds are stale and
    // must be replaced; merging with them would widen the range for nothing.
    size_t row = static_cast<size_t>(y);
    if (!model.row_dirty[row]) {
        model.row_dirty[row] = 1;
        model.dirty_first[row] = from;
        model.dirty_end[row] = to;
        return;
    }
    model.dirty_first[row] = std::min(model.dirty_first[row], from);
    model.dirty_end[row] = std::max(model.dirty_end[row], to);
}

// Marks rows first to last (cut to the buffer) as changed, end to end.
void mark_rows_dirty(ScreenModel& model, int first, int last) {
    // Callers may pass rows outside the buffer, as a scroll does with its destination. A span
    // wholly outside ends up with first above last, and the loop marks nothing.
    first = std::max(first, 0);
    last = std::min(last, model.height - 1);
    for (int y = first; y <= last; ++y) mark_cells_dirty(model, y, 0, model.width);
}

// Sizes the per-row records for the model's height, no row dirty.
void reset_row_records(ScreenModel& model) {
    size_t rows = static_cast<size_t>(model.height);
    model.row_dirty.assign(rows, 0);
    model.dirty_first.assign(rows, 0);
    model.dirty_end.assign(rows, 0);
    model.row_blanked.assign(rows, 0);
    model.blanked_rows = 0;
}

// The cells from `at` on, count of them, as a range of indices into the buffer; false when `at` is outside.
bool linear_range(const ScreenModel& model, int count, platform::Coord at, size_t& first, size_t& end) {
    // A count of 0 is accepted and gives an empty range, first equal to end; callers that use end
    // - 1 must check for that.
    if (!screen_model_contains(model, at) || count < 0) return false;
    first = static_cast<size_t>(at.y) * static_cast<size_t>(model.width) + static_cast<size_t>(at.x);
    end = std::min(model.cells.size(), first + static_cast<size_t>(count));
    return true;
}

// Notes the rows that a blank fill of the cells first to end covered from end to end; once every row is covered,
// the window has been cleared.
void note_blanked_rows(ScreenModel& model, size_t first, size_t end) {
    size_t width = static_cast<size_t>(model.width);
    // The start is rounded up to the next full row, so a row covered only in part is not noted.
    // With width 80, cells 85 to 240 start at (85 + 79) / 80 = 2: row 1 misses its first cells and
    // is skipped, row 2 ends exactly at 240 and counts.
    for (size_t y = (first + width - 1) / width; (y + 1) * width <= end; ++y) {
        // A row filled twice must count once, or blanked_rows could reach the height with rows
        // still uncovered.
        if (model.row_blanked[y]) continue;
        model.row_blanked[y] = 1;
        ++model.blanked_rows;
    }
    if (model.blanked_rows == model.height) model.cleared = true;
}

}  // namespace

void screen_model_init(ScreenModel& model, int width, int height) {
    model.width = width;
    model.height = height;
    model.cells.assign(static_cast<size_t>(width) * static_cast<size_t>(height), BLANK_CELL);
    reset_row_records(model);
    model.cleared = false;
    model.cursor = {0, 0};
    model.cursor_visible = true;
    model.touched = false;
}

void screen_model_resize(ScreenModel& model, int width, int height) {
    // Shrinking to height 10 with the cursor on row 20 drops 20 - 9 = 11 rows, and the cursor
    // lands on row 9. When the cursor's row still fits, nothing is dropped.
    int dropped = std::max(0, model.cursor.y - (height - 1));
    std::vector<platform::CharCell> cells(static_cast<size_t>(width) * static_cast<size_t>(height), BLANK_CELL);
    int kept_columns = std::min(width, model.width);
    for (int y = 0; y < height && y + dropped < model.height; ++y) {
        for (int x = 0; x < kept_columns; ++x) {
            cells[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                screen_model_cell(model, x, y + dropped);
        }
    }
    // The old width must stay in place until the copy is done, because screen_model_cell computes
    // its index from it.
    model.cells.swap(cells);
    model.width = width;
    model.height = height;
    // The records need the new height's size before any row is marked, since marking indexes into
    // them.
    reset_row_records(model);
    mark_rows_dirty(model, 0, height - 1);
    model.cursor.y = static_cast<int16_t>(model.cursor.y - dropped);
    model.cursor.x = static_cast<int16_t>(std::min<int>(model.cursor.x, width - 1));
}

bool screen_model_contains(const ScreenModel& model, platform::Coord at) {
    return at.x >= 0 && at.y >= 0 && at.x < model.width && at.y < model.height;
}

bool screen_model_write_cells(ScreenModel& model, const uint8_t* chars, int count, platform::Coord at,
                              uint16_t attributes) {
    if (!screen_model_contains(model, at) || count < 0) return false;
    model.touched = true;
    // Only this many bytes of chars are read, and the rest of a longer text does not wrap to the
    // next row.
    int length = std::min(count, model.width - at.x);
    for (int i = 0; i < length; ++i) screen_model_cell(model, at.x + i, at.y) = {chars[i], attributes};
    if (length > 0) mark_cells_dirty(model, at.y, at.x, at.x + length);
    return true;
}

bool screen_model_fill_attribute(ScreenModel& model, uint16_t attributes, int count, platform::Coord at) {
    size_t first, end;
    if (!linear_range(model, count, at, first, end)) return false;
    for (size_t i = first; i < end; ++i) model.cells[i].attributes = attributes;
    return true;  // attributes are never shown, so no row needs redrawing
}

bool screen_model_fill_character(ScreenModel& model, uint8_t ch, int count, platform::Coord at) {
    size_t first, end;
    if (!linear_range(model, count, at, first, end)) return false;
    model.touched = true;
    for (size_t i = first; i < end; ++i) model.cells[i].ch = ch;
    // An empty range has no last cell: end - 1 would name a cell before the range, or wrap around
    // at 0.
    if (end > first) {
        size_t width = static_cast<size_t>(model.width);
        int first_row = static_cast<int>(first / width), last_row = static_cast<int>((end - 1) / width);
        for (int y = first_row; y <= last_row; ++y) {
            int from = y == first_row ? static_cast<int>(first % width) : 0;
            // Taking the last cell's column and adding 1 gives the full width, not 0, when the
            // range ends at a row's end. With width 80, 100 cells from column 70 of row 1 are
            // cells 150 to 250: row 1 gets 70 to 80, row 2 gets 0 to 80, row 3 gets 0 to 10.
            int to = y == last_row ? static_cast<int>((end - 1) % width) + 1 : model.width;
            mark_cells_dirty(model, y, from, to);
        }
        if (screen_model_cell_is_blank(ch)) note_blanked_rows(model, first, end);
    }
    return true;
}

bool screen_model_scroll(ScreenModel& model, platform::Rect source, platform::Coord destination,
                         platform::CharCell fill) {
    int left = std::max<int>(source.left, 0);
    int top = std::max<int>(source.top, 0);
    int right = std::min<int>(source.right, model.width - 1);
    int bottom = std::min<int>(source.bottom, model.height - 1);
    if (left > right || top > bottom) return false;
    model.touched = true;
    int columns = right - left + 1;
    int rows = bottom - top + 1;
    // Where the cut source's top-left cell lands.
    int to_x = destination.x + (left - source.left);
    // Cutting the source must not shift the cells that remain: a source top of -2 with destination
    // row 5 is cut to top 0, and that row lands on 7.
    int to_y = destination.y + (top - source.top);

    // Source and destination may overlap, so the block is copied out first, then the source is
    // filled, and the block is written last, over the fill where they meet.
    std::vector<platform::CharCell> moved(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    // The cell at (x, y) of the cut block, as held in moved.
    auto moved_cell = [&moved, columns](int x, int y) -> platform::CharCell& {
        return moved[static_cast<size_t>(y) * static_cast<size_t>(columns) + static_cast<size_t>(x)];
    };
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) moved_cell(x, y) = screen_model_cell(model, left + x, top + y);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) screen_model_cell(model, x, y) = fill;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            int cx = to_x + x, cy = to_y + y;
            // Cells that land outside the buffer are lost, though their source cells have already
            // taken the fill.
            if (cx < 0 || cy < 0 || cx >= model.width || cy >= model.height) continue;
            screen_model_cell(model, cx, cy) = moved_cell(x, y);
        }
    }
    mark_rows_dirty(model, top, bottom);
    mark_rows_dirty(model, to_y, to_y + rows - 1);
    return true;
}

int screen_model_whole_scroll_rows(const ScreenModel& model, platform::Rect source, platform::Coord destination) {
    bool all_columns = source.left == 0 && source.right == model.width - 1;
    bool to_bottom = source.bottom == model.height - 1;
    bool to_origin = destination.x == 0 && destination.y == 0;
    if (!all_columns || !to_bottom || !to_origin) return 0;
    // A top of 0 would move nothing, so it is no scroll. In a buffer of 25 rows, rows 3 to 24
    // moved onto the top-left cell give 3.
    if (source.top < 1 || source.top >= model.height) return 0;
    return source.top;
}

void screen_model_mark_all_dirty(ScreenModel& model) { mark_rows_dirty(model, 0, model.height - 1); }

// The blanked count starts again here, so a clear is recognised only from fills made between two
// calls. The touched flag stays set.
void screen_model_mark_clean(ScreenModel& model) {
    std::fill(model.row_dirty.begin(), model.row_dirty.end(), uint8_t{0});  // the ranges count only while dirty
    std::fill(model.row_blanked.begin(), model.row_blanked.end(), uint8_t{0});
    model.blanked_rows = 0;
    model.cleared = false;
}

}  // namespace terminal
