// The line editor behind the "? " prompt: the keys, the cursor rule, the redraws of a line that runs over rows or
// past the window, and the key table.
#include "console/line_editor.h"
#include "console/line_editor_testing.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/platform.h"

namespace {

// The longest one wait for a key lasts before the keyboard reader is asked again; a console that wakes at every key
// returns sooner.
constexpr uint32_t KEY_WAIT_MS = 25;
constexpr size_t LINE_STORAGE = 128;  // bytes reserved for a new line before the first key

constexpr char TAB_BLANKS[] = "        ";

// The line editor's state for the time of one line.
struct Editor {
    Text line;            // the bytes typed so far, 32 to 255 only
    size_t position = 0;  // edit position, 0 to line length; the cursor stands on the cell of byte position
    int width = platform::DEFAULT_COLUMNS;  // screen columns, read once per line
    int height = platform::DEFAULT_ROWS;    // screen rows, read once per line
    CursorCell cursor{0, 0};                // the editor's idea of the cursor cell, 1-based
    bool was_visible = true;                // cursor visibility before the line began
    Text lead;  // what stands before byte 0 on its row (the prompt's end), drawn again when that row is redrawn
};

Editor editor;

// --- Cursor placement (the cursor rule itself is move_cursor_by, below) ---------------------------------------------

// Cell arithmetic is done in 64 bits; a result beyond int is a cell far off the screen either way.
int clamp_to_int(long long value) {
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// Places the cursor; a refused cell leaves it where it is and only the visibility is applied.
void place_cursor(int row, int column, int visibility) {
    if (set_cursor(row, column, visibility).status != 0) set_cursor(0, 0, visibility);
}

// The cell `delta` cells along the line's layout from `from`, on a screen `width` columns wide.
CursorCell cell_after(CursorCell from, long long delta) {
    const long long width = editor.width;
    long long index = (static_cast<long long>(from.row) - 1) * width + (from.column - 1) + delta;
    long long row = index / width;
    if (index % width < 0) --row;
    long long column = index - row * width;
    return CursorCell{clamp_to_int(column + 1), clamp_to_int(row + 1)};
}

// --- Redraw procedures ----------------------------------------------------------------------------------------------

// Writes bytes at the cursor, no line end, no forced wrap.
void write_text(const char* bytes, size_t count) {
    console_write(reinterpret_cast<const uint8_t*>(bytes), count, false);
}

// Writes count blanks at the cursor, a fixed chunk at a time.
void write_blanks(size_t count) {
    constexpr size_t CHUNK = 256;
    static const Text blanks(CHUNK, ' ');
    while (count > 0) {
        size_t part = count < CHUNK ? count : CHUNK;
        write_text(blanks.data(), part);
        count -= part;
    }
}

// The window is the part of the line the screen shows. While the line's last byte stands in the window, edits
// write the rest of the line as a short line needs; once a line is taller than the window, the window shows the
// rows that hold the edit position, edits write no further than the window's bottom-right cell, and a move to a
// position outside the window redraws the line's rows there (never a second copy of the line below the first).

// The cursor stands in a cell the console reports (not a stream).
bool on_screen() { return editor.cursor.row > 0; }

// The cell of byte 0, from the editor's cursor cell (the cell of the edit position).
CursorCell line_origin() { return cell_after(editor.cursor, -static_cast<long long>(editor.position)); }

// Cells from `from` to the window's bottom-right cell, that one included.
size_t cells_to_window_end(CursorCell from) {
    long long rows_below = static_cast<long long>(editor.height) - from.row;
    long long cells = rows_below * editor.width + (editor.width - from.column) + 1;
    return cells > 0 ? static_cast<size_t>(cells) : 0;
}

// The line's last byte stands in the window (or the line ends at the edit position).
bool tail_in_window() {
    if (editor.position >= editor.line.size()) return true;
    return cell_after(editor.cursor, static_cast<long long>(editor.line.size() - editor.position) - 1).row <=
           editor.height;
}

// Writes window row `row` as the line laid out from `origin` shows it: the lead before byte 0 (when `with_lead`;
// else that row is written from byte 0 on), the line's bytes, blanks after its end.
void draw_row(CursorCell origin, int row, bool with_lead) {
    const long long width = editor.width;
    const long long first = (static_cast<long long>(row) - origin.row) * width - (origin.column - 1);
    long long from_column = 0;
    if (row == origin.row && !with_lead) from_column = origin.column - 1;
    Text cells(static_cast<size_t>(width - from_column), ' ');
    const long long length = static_cast<long long>(editor.line.size());
    for (long long column = from_column; column < width; ++column) {
        const long long index = first + column;
        char& cell = cells[static_cast<size_t>(column - from_column)];
        if (index < 0) {
            const long long from_end = -index;  // the lead's last byte stands right before byte 0
            if (from_end <= static_cast<long long>(editor.lead.size()))
                cell = editor.lead[editor.lead.size() - from_end];
        } else if (index < length) {
            // The rest of the row's bytes in one copy.
            const long long count = std::min(length - index, width - column);
            cells.replace(static_cast<size_t>(column - from_column), static_cast<size_t>(count), editor.line,
                          static_cast<size_t>(index), static_cast<size_t>(count));
            column += count - 1;
        }
    }
    place_cursor(row, clamp_to_int(from_column + 1), CURSOR_KEEP_VISIBILITY);
    write_text(cells.data(), cells.size());
}

// Writes the window rows from `first` to `last` that belong to the line laid out from `origin`, and with the lead
// the rows of the lead too.
void draw_rows(CursorCell origin, int first, int last, bool with_lead) {
    int line_row = origin.row;  // the first row that holds the lead (when drawn) or the line
    if (with_lead) line_row = cell_after(origin, -static_cast<long long>(editor.lead.size())).row;
    for (int row = std::max({first, line_row, 1}); row <= last; ++row) draw_row(origin, row, with_lead);
}

// Scrolls the whole screen up by `rows` rows (at most the window's height) with line ends on its bottom row.
void scroll_rows(int rows) {
    place_cursor(editor.height, editor.width, CURSOR_KEEP_VISIBILITY);
    Text ends;
    for (int i = 0; i < rows; ++i) ends.append(reinterpret_cast<const char*>(LINE_END), sizeof LINE_END);
    write_text(ends.data(), ends.size());
}

// Puts the cursor on byte `target`, whose cell lies outside the window: below it, the screen scrolls until that
// cell is on the bottom row and the new rows are drawn (a jump of a whole window or more scrolls one window);
// above it, the line is drawn again from the top row, from its prompt when the target is in the line's first
// window of rows, else with the target on the bottom row.
void bring_into_window(size_t target) {
    place_cursor(0, 0, CURSOR_HIDDEN);
    CursorCell origin = line_origin();
    CursorCell cell = cell_after(origin, static_cast<long long>(target));
    const int rows_from_origin = cell.row - origin.row;
    if (cell.row < 1) {
        origin.row = rows_from_origin < editor.height ? 1 : editor.height - rows_from_origin;
        draw_rows(origin, 1, editor.height, true);
    } else if (cell.row > editor.height) {
        // The rows the window showed scroll up off it (into the buffer above a taller buffer's window, and never
        // overwritten in place, nor the text above the prompt); a jump of a whole window or more scrolls them all
        // off and draws every row anew.
        const int rows = cell.row - editor.height;
        const int scrolled = std::min(rows, editor.height);
        origin.row -= rows;
        scroll_rows(scrolled);
        draw_rows(origin, editor.height - scrolled + 1, editor.height, true);
    }
    editor.cursor = cell_after(origin, static_cast<long long>(target));
    place_cursor(editor.cursor.row, editor.cursor.column, CURSOR_KEEP_VISIBILITY);
}

// Moves the edit position to `target` with the cursor on its cell (the cursor rule), bringing a cell outside the
// window into it first.
void go_to(size_t target) {
    const long long delta = static_cast<long long>(target) - static_cast<long long>(editor.position);
    const CursorCell cell = cell_after(editor.cursor, delta);
    const bool corner = cell.row == editor.height + 1 && cell.column == 1 && target == editor.line.size();
    if (!on_screen() || (cell.row >= 1 && (cell.row <= editor.height || corner))) {
        move_cursor_by(delta);
    } else {
        bring_into_window(target);
    }
    editor.position = target;
}

// Removes `count` bytes at the edit position: the rest of the line moves left, blanks clear the freed cells, the cursor
// goes back. Past the window only the window's cells are written.
void remove_bytes(size_t count) {
    place_cursor(0, 0, CURSOR_HIDDEN);
    const bool whole_tail = !on_screen() || tail_in_window();
    editor.line.erase(editor.position, count);
    const size_t rest = editor.line.size() - editor.position;
    if (whole_tail) {
        write_text(editor.line.data() + editor.position, rest);
        write_blanks(count);
    } else {
        const size_t cells = cells_to_window_end(editor.cursor);
        const size_t shown = std::min(rest, cells);
        write_text(editor.line.data() + editor.position, shown);
        write_blanks(cells - shown);
    }
    place_cursor(editor.cursor.row, editor.cursor.column, CURSOR_KEEP_VISIBILITY);
}

// True when writing `count` cells from `start` ran past the cell after the bottom-right corner, so the screen scrolled.
bool write_scrolled(CursorCell start, size_t count) {
    CursorCell end = cell_after(start, static_cast<long long>(count));
    return end.row > editor.height + 1 || (end.row == editor.height + 1 && end.column > 1);
}

// Rows the screen scrolls when `count` cells are written from `start`.
long long rows_scrolled(CursorCell start, size_t count) {
    if (!write_scrolled(start, count)) return 0;
    CursorCell end = cell_after(start, static_cast<long long>(count));
    return static_cast<long long>(end.row) - editor.height - (end.column == 1 ? 1 : 0);
}

// Writing the whole rest of the line after inserting `count` bytes keeps the line right on the screen: its last
// byte stood in the window, and the scroll it makes leaves the new edit position in the window.
bool insert_writes_whole_tail(size_t count) {
    if (!on_screen()) return true;
    if (!tail_in_window()) return false;
    const size_t written = editor.line.size() - editor.position + count;
    const CursorCell after = cell_after(editor.cursor, static_cast<long long>(count));
    return after.row - rows_scrolled(editor.cursor, written) >= 1;
}

// Inserts `count` bytes at the edit position, writes them with the rest of the line and puts the cursor right after
// them. When the line runs past the window, only the window's cells are written.
void insert_bytes(const char* bytes, size_t count) {
    place_cursor(0, 0, CURSOR_HIDDEN);
    const CursorCell start = editor.cursor;
    const bool whole_tail = insert_writes_whole_tail(count);
    try {
        editor.line.insert(editor.position, bytes, count);
    } catch (const std::bad_alloc&) {
        service_outcome = OUTCOME_OUT_OF_MEMORY;
        return;
    }
    const size_t rest = editor.line.size() - editor.position;
    if (!whole_tail) {
        write_text(editor.line.data() + editor.position, std::min(rest, cells_to_window_end(start)));
        go_to(editor.position + count);
        return;
    }
    const size_t written = rest;
    write_text(editor.line.data() + editor.position, written);
    if (write_scrolled(start, written)) {
        // The screen scrolled: the cursor stands right after the line's last byte, or, when that byte filled the
        // bottom row to its right edge, on the byte itself with the wrap still pending.
        editor.cursor = cursor_position();
        long long back = -static_cast<long long>(written - count);
        if (cell_after(start, static_cast<long long>(written)).column == 1) back += 1;
        move_cursor_by(back);
    } else {
        editor.cursor = start;
        move_cursor_by(static_cast<long long>(count));
    }
    editor.position += count;
}

// --- Keys -----------------------------------------------------------------------------------------------------------

// Length and edit position as signed cell counts for the cursor rule.
long long line_length() { return static_cast<long long>(editor.line.size()); }
long long edit_position() { return static_cast<long long>(editor.position); }

// The key handlers: each makes its cursor move first, then its removal or insertion, as its key prescribes.
void insert_key(int code) {
    char byte = static_cast<char>(code);
    insert_bytes(&byte, 1);
}

void backspace_key(int) {
    if (editor.position == 0) return;
    go_to(editor.position - 1);
    remove_bytes(1);
}

// Blanks up to the next tab stop; stops are every 8 bytes from the line's first byte.
void tab_key(int) { insert_bytes(TAB_BLANKS, 8 - editor.position % 8); }

// Empties the line. A line that the window shows whole is blanked from its first byte; a taller one leaves the
// prompt on the window's top row (or on its own row if that is in the window) and blanks the rows below.
void escape_key(int) {
    if (!on_screen() || (line_origin().row >= 1 && tail_in_window())) {
        go_to(0);
        remove_bytes(editor.line.size());
        return;
    }
    place_cursor(0, 0, CURSOR_HIDDEN);
    CursorCell origin = line_origin();
    const bool prompt_shown = origin.row >= 1;
    if (!prompt_shown) origin.row = 1;
    editor.line.clear();
    editor.position = 0;
    draw_rows(origin, origin.row, editor.height, !prompt_shown);
    editor.cursor = origin;
    place_cursor(origin.row, origin.column, CURSOR_KEEP_VISIBILITY);
}

void home_key(int) { go_to(0); }

void end_key(int) { go_to(editor.line.size()); }

void left_key(int) {
    if (editor.position == 0) return;
    go_to(editor.position - 1);
}

void right_key(int) {
    if (editor.position >= editor.line.size()) return;
    go_to(editor.position + 1);
}

void up_key(int) {
    if (edit_position() < editor.width) return;
    go_to(editor.position - static_cast<size_t>(editor.width));
}

void down_key(int) {
    if (edit_position() + editor.width > line_length()) return;
    go_to(editor.position + static_cast<size_t>(editor.width));
}

// Delete removes the byte under the cursor; at the end of the line it only beeps.
void delete_key(int) {
    if (editor.position < editor.line.size()) {
        remove_bytes(1);
    } else {
        beep();
    }
}

// Ctrl+L after the window changed size: the prompt and the line are laid out again at the new size from the
// prompt's row (the row keeps its place in the window as the console kept it; the prompt's mark starts in its first
// column, as the game writes it), and the editor goes on at the new width. The window then shows the rows that hold
// the edit position; a line that fits the window below its prompt is shown whole (a prompt that had scrolled above
// the window is drawn on the top row). Without a change of size the key does nothing here; a terminal draws its
// whole window again by itself.
void redraw_key(int) {
    const ScreenSize size = current_screen_size();
    const int width = size.columns > 0 ? size.columns : 1;
    if (width == editor.width && size.rows == editor.height) return;
    const CursorCell now = cursor_position();
    if (!on_screen() || now.row <= 0) {
        editor.width = width;
        editor.height = size.rows;
        return;
    }
    place_cursor(0, 0, CURSOR_HIDDEN);
    const long long lead = static_cast<long long>(editor.lead.size());
    // The prompt's row, moved by the rows the console dropped from the top to keep the cursor's row.
    const int prompt_row = cell_after(line_origin(), -lead).row + (now.row - editor.cursor.row);
    editor.width = width;
    editor.height = size.rows;
    const CursorCell from_top = cell_after(CursorCell{1, 1}, lead);  // byte 0 with the prompt on row 1
    const int position_rows =
        cell_after(from_top, edit_position()).row - 1;  // rows from the prompt's row to the edit position
    int row = prompt_row;
    if (row < 1 && cell_after(from_top, line_length()).row <= editor.height) row = 1;
    if (row + position_rows > editor.height) row = editor.height - position_rows;
    if (row + position_rows < 1) row = position_rows < editor.height ? 1 : editor.height - position_rows;
    const int scrolled = prompt_row - row;
    if (scrolled > 0 && scrolled < editor.height && prompt_row >= 1) scroll_rows(scrolled);
    const CursorCell origin = cell_after(CursorCell{1, row}, lead);
    draw_rows(origin, 1, editor.height, true);
    editor.cursor = cell_after(origin, edit_position());
    place_cursor(editor.cursor.row, editor.cursor.column, CURSOR_KEEP_VISIBILITY);
}

// Enter has no action of its own: the editor ends the line after the key (see run_editor).
void enter_key(int) {}

// One row of the key table: a key code, whether the key ends the line, and its handler.
struct KeyAction {
    int code;
    bool ends_line;
    void (*act)(int code);
};

// The keys with a meaning besides the printable bytes 32 to 255; every other code is ignored.
// clang-format off
constexpr KeyAction KeyActionTable[] = {
    {8, false, backspace_key},
    {9, false, tab_key},
    {10, true, enter_key},
    {13, true, enter_key},
    {12, false, redraw_key},
    {27, false, escape_key},
    {KEY_CODE_HOME, false, home_key},
    {KEY_CODE_END, false, end_key},
    {KEY_CODE_LEFT, false, left_key},
    {KEY_CODE_RIGHT, false, right_key},
    {KEY_CODE_UP, false, up_key},
    {KEY_CODE_DOWN, false, down_key},
    {KEY_CODE_DELETE, false, delete_key},
};
// clang-format on

// The action of a key code: printable bytes insert themselves; codes without a row are ignored (null).
const KeyAction* find_key_action(int code) {
    static constexpr KeyAction PRINTABLE{32, false, insert_key};
    if (code >= 32 && code <= 255) return &PRINTABLE;
    for (const KeyAction& action : KeyActionTable) {
        if (action.code == code) return &action;
    }
    return nullptr;
}

// Waits for the keyboard reader to hold a key and takes it; -1 when it handed over none.
int wait_for_key() {
    while (!key_waiting()) platform::wait_for_input(KEY_WAIT_MS);
    return take_key_code();
}

// --- The editor -----------------------------------------------------------------------------------------------------

// Obtains the storage for a new, empty line; false when there is none.
bool start_new_line() {
    try {
        Text fresh;
        fresh.reserve(LINE_STORAGE);
        editor.line.swap(fresh);
    } catch (const std::bad_alloc&) {
        return false;
    }
    editor.position = 0;
    return true;
}

// Edits the new line at the cursor until Enter; gives the line.
Text run_editor() {
    ScreenSize size = screen_size();
    editor.width = size.columns > 0 ? size.columns : 1;
    editor.height = size.rows;
    editor.was_visible = (set_cursor(0, 0, CURSOR_KEEP_VISIBILITY).result & CURSOR_WAS_VISIBLE) != 0;
    place_cursor(0, 0, CURSOR_HIDDEN);
    place_cursor(0, 0, CURSOR_SHOWN);
    for (;;) {
        editor.cursor = cursor_position();
        int code = wait_for_key();
        if (code < 0) continue;
        const KeyAction* action = find_key_action(code);
        if (action != nullptr) action->act(code);
        place_cursor(0, 0, CURSOR_SHOWN);
        if (action != nullptr && action->ends_line) {
            editor.cursor = cursor_position();
            go_to(editor.line.size());
            place_cursor(0, 0, editor.was_visible ? CURSOR_SHOWN : CURSOR_HIDDEN);
            return std::move(editor.line);
        }
    }
}

}  // namespace

// --- Operations -----------------------------------------------------------------------------------------------------

// The line editor at the cursor: the typed line, or an empty one, without reading a key, when no storage for it can
// be obtained (out of memory).
Text edit_line() {
    if (!start_new_line()) {
        service_outcome = OUTCOME_OUT_OF_MEMORY;
        return Text();
    }
    Text typed = run_editor();
    service_outcome = OUTCOME_SUCCESS;
    return typed;
}

// The cursor rule: the cursor moves delta cells along the layout of the line, from the editor's cursor cell and on
// the screen size read at the start of the line. The corner rule: the cell right after the bottom-right corner is
// reached by placing the cursor on that corner and writing a line end, which scrolls the screen up by one row and
// leaves the cursor at the start of the new bottom row. When the console could not report the cursor (output is a
// stream), moves write nothing.
void move_cursor_by(long long delta) {
    CursorCell target = cell_after(editor.cursor, delta);
    bool known_cell = editor.cursor.row > 0;
    if (known_cell && target.row == editor.height + 1 && target.column == 1) {
        place_cursor(editor.height, editor.width, CURSOR_KEEP_VISIBILITY);
        console_write(LINE_END, sizeof LINE_END, false);
    } else {
        place_cursor(target.row, target.column, CURSOR_KEEP_VISIBILITY);
    }
    editor.cursor = target;
}

// Without storage for the lead the line stands without one: a redraw of its first row leaves the prompt's cells blank.
void line_editor_set_lead(const Text& prompt, const char* mark) {
    try {
        editor.lead = prompt + mark;
    } catch (const std::bad_alloc&) {
        editor.lead.clear();
    }
}

// The lead is the prompt's for the time of its line only.
void line_editor_clear_lead() { editor.lead.clear(); }

// The state at program start, for tests.
void line_editor_reset_state() { editor = Editor{}; }
