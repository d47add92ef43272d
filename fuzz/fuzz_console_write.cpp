// Fuzz target: arbitrary bytes through console_write, in writes of arbitrary lengths, on in-memory consoles of every
// shape: buffers from 1x1 to 300 columns by 130 rows, windows anywhere in them, the cursor anywhere in the window.
//
// Input: width (2 bytes), window height, rows above the window, rows below it, cursor column (2 bytes), cursor row,
// the console's attribute; then writes, each a header byte and its bytes. Headers below F0: length in bits 0-5,
// force in bit 6. Headers F0 and up: a long write of (header - EF) * 200 bytes.
//
// Every cell starts out marked: attribute bit 0x1000 with its row, and a character made from its column and row.
// Text and blanks take the console's attribute, which never has that bit, so after the writes each cell tells
// whether it was written and, if not, where it came from.
#include <cstdint>
#include <string>

#include "console/screen.h"
#include "console/screen_testing.h"
#include "fuzz/fuzz_support.h"
#include "platform/memory/memory_console.h"

namespace {

constexpr uint16_t MARK = 0x1000;
constexpr uint16_t MARK_ROW = 0x0FFF;

struct Geometry {
    int width;
    int height;  // buffer rows
    int window_top;
    int window_bottom;
    uint16_t attributes;
    bool stream;  // a window one row high or a buffer one column wide: the bytes pass through as a stream
};

// The character a cell starts out with, from its column and row.
uint8_t marked_char(int x, int row) { return static_cast<uint8_t>(x * 7 + row * 13); }

// True when the cell still holds what original row `row` held in column x.
bool is_marked(const platform::CharCell& cell, int x, int row) {
    return cell.attributes == (MARK | row) && cell.ch == marked_char(x, row);
}

// A console of that shape with every cell marked and the cursor in place; the screen layer as at program start.
void start_console(const Geometry& g, int cursor_x, int cursor_y) {
    memory_console::reset(g.width, g.height, g.window_top, g.window_bottom, g.attributes);
    memory_console::State& console = memory_console::state();
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
            console.cells[static_cast<size_t>(y) * g.width + x] = {marked_char(x, y), static_cast<uint16_t>(MARK | y)};
        }
    }
    console.cursor = {static_cast<int16_t>(cursor_x), static_cast<int16_t>(cursor_y)};
    screen_reset_state();
}

// A cell of the window by its number in reading order from the window's top-left.
const platform::CharCell& window_cell(int index) {
    const memory_console::State& console = memory_console::state();
    const int y = console.window.top + index / console.width;
    return console.cells[static_cast<size_t>(y) * console.width + index % console.width];
}

// True when the text stands in the window's cells, in the console's attribute, ending at cell `last` (counted in
// reading order from the window's top-left); the part of it that has scrolled out of the window is not looked at.
bool text_ends_at(const std::string& text, int last, uint16_t attributes) {
    if (last < 0) return false;
    for (int j = 0; j < static_cast<int>(text.size()) && j <= last; ++j) {
        const platform::CharCell& cell = window_cell(last - j);
        if (cell.ch != static_cast<uint8_t>(text[text.size() - 1 - j]) || cell.attributes != attributes) return false;
    }
    return true;
}

// The text a write leaves in consecutive cells up to its cursor: its printable bytes after the last BS, LF or CR,
// with each TAB as its blanks while the column is known (from a CR or LF on, or from the start when no wrap can be
// waiting); BEL writes nothing. The column where the write ends, when known, goes to `column`.
std::string written_tail(const uint8_t* bytes, size_t count, int width, int start_column, bool& column_known,
                         int& column) {
    std::string tail;
    column = start_column;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        if (byte == 7) continue;
        if (byte == 8) {
            tail.clear();
            if (column > 0) --column;
        } else if (byte == 9 && column_known) {
            const int blanks = 8 - column % 8;
            tail.append(static_cast<size_t>(blanks), ' ');
            column = (column + blanks) % width;
        } else if (byte == 9) {
            tail.clear();
        } else if (byte == 10 || byte == 13) {
            tail.clear();
            column = 0;
            column_known = true;
        } else {
            tail += static_cast<char>(byte);
            column = (column + 1) % width;
        }
    }
    return tail;
}

// After each console-mode write: the window keeps its size and columns and only moves down; the cursor stands in it
// and cursor_position says where; the write's tail stands right before the cursor, or ends on it when it filled the
// bottom row and the wrap waits for the next write; where the column is known, the cursor stands in it.
void check_after_write(const Geometry& g, const uint8_t* bytes, size_t count, int column_before, bool wrap_may_wait) {
    const memory_console::State& console = memory_console::state();
    const platform::Rect& window = console.window;
    const int rows = g.window_bottom - g.window_top + 1;
    FUZZ_CHECK(window.left == 0 && window.right == g.width - 1);
    FUZZ_CHECK(window.bottom - window.top + 1 == rows);
    FUZZ_CHECK(window.top >= g.window_top && window.bottom < g.height);
    FUZZ_CHECK(console.cursor.x >= 0 && console.cursor.x < g.width);
    FUZZ_CHECK(console.cursor.y >= window.top && console.cursor.y <= window.bottom);
    const CursorCell position = cursor_position();
    FUZZ_CHECK(position.column == console.cursor.x + 1 && position.row == console.cursor.y - window.top + 1);
    const ScreenSize size = screen_size();
    FUZZ_CHECK(size.columns == g.width && size.rows == rows);

    bool column_known = !wrap_may_wait;
    int column = 0;
    const std::string tail = written_tail(bytes, count, g.width, column_before, column_known, column);
    const bool in_corner = console.cursor.x == g.width - 1 && console.cursor.y == window.bottom;
    if (column_known) FUZZ_CHECK(console.cursor.x == column || (column == 0 && in_corner));
    if (tail.empty()) return;
    const int cursor_cell = (console.cursor.y - window.top) * g.width + console.cursor.x;
    FUZZ_CHECK(text_ends_at(tail, cursor_cell - 1, g.attributes) ||
               (in_corner && text_ends_at(tail, cursor_cell, g.attributes)));
}

// A buffer row that still holds the marked cells of original row `row`.
bool row_is_marked(int y, int row) {
    const memory_console::State& console = memory_console::state();
    for (int x = 0; x < console.width; ++x) {
        if (!is_marked(console.cells[static_cast<size_t>(y) * console.width + x], x, row)) return false;
    }
    return true;
}

// After all writes: cells move only with the whole buffer, all by the same number of rows, and only once the window
// has reached the buffer's end; a written cell holds a blank or a byte that was written, never a control byte the
// layer acts on; rows that were above the window, and rows below it that it never reached, keep their marks.
void check_cells(const Geometry& g, const bool (&written)[256]) {
    const memory_console::State& console = memory_console::state();
    int shift = -1;
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
            const platform::CharCell& cell = console.cells[static_cast<size_t>(y) * g.width + x];
            if (cell.attributes & MARK) {
                const int row = cell.attributes & MARK_ROW;
                FUZZ_CHECK(is_marked(cell, x, row));
                FUZZ_CHECK(row >= y);
                if (shift < 0) shift = row - y;
                FUZZ_CHECK(row - y == shift);
            } else {
                FUZZ_CHECK(cell.attributes == g.attributes);
                FUZZ_CHECK(cell.ch == ' ' || written[cell.ch]);
                FUZZ_CHECK(cell.ch != 7 && cell.ch != 8 && cell.ch != 9 && cell.ch != 10 && cell.ch != 13);
            }
        }
    }
    if (shift > 0) FUZZ_CHECK(console.window.bottom == g.height - 1);
    if (shift >= 0) {
        for (int row = shift; row < g.window_top; ++row) FUZZ_CHECK(row_is_marked(row - shift, row));
    }
    for (int y = console.window.bottom + 1; y < g.height; ++y) {
        FUZZ_CHECK(row_is_marked(y, y + (shift < 0 ? 0 : shift)));
    }
}

// The console's shape, the cursor and the attribute from the front of the input.
Geometry read_geometry(FuzzInput& input, int& cursor_x, int& cursor_y) {
    Geometry g{};
    g.width = 1 + input.word() % 300;
    const int rows = 1 + input.byte() % 100;
    g.window_top = input.byte() % 16;
    g.window_bottom = g.window_top + rows - 1;
    g.height = g.window_bottom + 1 + input.byte() % 16;
    cursor_x = input.word() % g.width;
    cursor_y = g.window_top + input.byte() % rows;
    g.attributes = input.byte();
    g.stream = g.width == 1 || rows == 1;
    return g;
}

}  // namespace

// One run: a console from the input's first bytes, then its writes, each checked, then the cells.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input{data, size};
    int cursor_x = 0;
    int cursor_y = 0;
    const Geometry g = read_geometry(input, cursor_x, cursor_y);
    start_console(g, cursor_x, cursor_y);

    bool written[256] = {};
    std::string all_bytes;
    while (input.left() > 0) {
        const uint8_t header = input.byte();
        size_t count = header < 0xF0 ? header & 0x3F : static_cast<size_t>(header - 0xEF) * 200;
        const bool force = header < 0xF0 && (header & 0x40) != 0;
        if (count > input.left()) count = input.left();
        const uint8_t* bytes = input.rest();
        input.at += count;
        for (size_t i = 0; i < count; ++i) written[bytes[i]] = true;
        all_bytes.append(reinterpret_cast<const char*>(bytes), count);
        // A cursor on the bottom-right cell may have a wrap waiting: then the write starts in the next row.
        const memory_console::State& before = memory_console::state();
        const int column_before = before.cursor.x;
        const bool wrap_may_wait = before.cursor.x == g.width - 1 && before.cursor.y == before.window.bottom;
        console_write(bytes, count, force);
        if (!g.stream) check_after_write(g, bytes, count, column_before, wrap_may_wait);
    }

    const memory_console::State& console = memory_console::state();
    if (g.stream) {
        // Nothing reaches the cells; the bytes pass through unchanged and the console's cursor stays.
        FUZZ_CHECK(console.stream_output == all_bytes);
        FUZZ_CHECK(console.cursor.x == cursor_x && console.cursor.y == cursor_y);
        FUZZ_CHECK(cursor_position().column == 0 && cursor_position().row == 0);
        for (int y = 0; y < g.height; ++y) FUZZ_CHECK(row_is_marked(y, y));
    } else {
        FUZZ_CHECK(console.stream_output.empty());
        check_cells(g, written);
    }
    return 0;
}
