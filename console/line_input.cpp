// Line input: the "? " prompt and its line editor, and the fields of the pending input (typed line or redirected
// stream).
#include "console/line_input.h"
#include "console/line_input_testing.h"

#include <cstdint>
#include <limits>
#include <new>
#include <utility>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/platform.h"
#include "runtime/lifecycle.h"

namespace {

constexpr int END_OF_DATA = -1;       // no byte: past the typed line or the end of the redirected input
constexpr int NO_LOOK_AHEAD = -1;     // the look-ahead slot is empty
constexpr size_t FIELD_LIMIT = 4096;  // bytes one field holds at most
// The longest one wait for a key lasts before the keyboard reader is asked again; a console that wakes at every key
// returns sooner.
constexpr uint32_t KEY_WAIT_MS = 25;
constexpr size_t LINE_STORAGE = 128;  // bytes reserved for a new line before the first key

constexpr char PROMPT_MARK[] = "? ";
constexpr char TAB_BLANKS[] = "        ";

// The one pending input of the program.
struct InputLine {
    bool from_stream = false;        // false: the line typed at the console; true: redirected standard input
    Text line;                       // the console line most recently typed, without its line end
    size_t position = 0;             // bytes of line that read_field has consumed
    int look_ahead = NO_LOOK_AHEAD;  // a stream byte given back, the next one taken
};

// The line editor's state for the time of one line.
struct Editor {
    Text line;            // the bytes typed so far, 32 to 255 only
    size_t position = 0;  // edit position, 0 to line length; the cursor stands on the cell of byte position
    int width = platform::DEFAULT_COLUMNS;  // screen columns, read once per line
    int height = platform::DEFAULT_ROWS;    // screen rows, read once per line
    CursorCell cursor{0, 0};                // the editor's idea of the cursor cell, 1-based
    bool was_visible = true;                // cursor visibility before the line began
};

InputLine input;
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

// Removes `count` bytes at the edit position: the rest of the line moves left, blanks clear the freed cells, the cursor
// goes back.
void remove_bytes(size_t count) {
    place_cursor(0, 0, CURSOR_HIDDEN);
    editor.line.erase(editor.position, count);
    write_text(editor.line.data() + editor.position, editor.line.size() - editor.position);
    write_blanks(count);
    place_cursor(editor.cursor.row, editor.cursor.column, CURSOR_KEEP_VISIBILITY);
}

// True when writing `count` cells from `start` ran past the cell after the bottom-right corner, so the screen scrolled.
bool write_scrolled(CursorCell start, size_t count) {
    CursorCell end = cell_after(start, static_cast<long long>(count));
    return end.row > editor.height + 1 || (end.row == editor.height + 1 && end.column > 1);
}

// Inserts `count` bytes at the edit position, writes them with the rest of the line and puts the cursor right after
// them.
void insert_bytes(const char* bytes, size_t count) {
    place_cursor(0, 0, CURSOR_HIDDEN);
    const CursorCell start = editor.cursor;
    try {
        editor.line.insert(editor.position, bytes, count);
    } catch (const std::bad_alloc&) {
        service_outcome = OUTCOME_OUT_OF_MEMORY;
        return;
    }
    const size_t written = editor.line.size() - editor.position;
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
    move_cursor_by(-1);
    --editor.position;
    remove_bytes(1);
}

// Blanks up to the next tab stop; stops are every 8 bytes from the line's first byte.
void tab_key(int) { insert_bytes(TAB_BLANKS, 8 - editor.position % 8); }

void escape_key(int) {
    move_cursor_by(-edit_position());
    editor.position = 0;
    remove_bytes(editor.line.size());
}

void home_key(int) {
    move_cursor_by(-edit_position());
    editor.position = 0;
}

void end_key(int) {
    move_cursor_by(line_length() - edit_position());
    editor.position = editor.line.size();
}

void left_key(int) {
    if (editor.position == 0) return;
    move_cursor_by(-1);
    --editor.position;
}

void right_key(int) {
    if (editor.position >= editor.line.size()) return;
    move_cursor_by(1);
    ++editor.position;
}

void up_key(int) {
    if (edit_position() < editor.width) return;
    move_cursor_by(-editor.width);
    editor.position -= static_cast<size_t>(editor.width);
}

void down_key(int) {
    if (edit_position() + editor.width > line_length()) return;
    move_cursor_by(editor.width);
    editor.position += static_cast<size_t>(editor.width);
}

// Delete removes the byte under the cursor; at the end of the line it only beeps.
void delete_key(int) {
    if (editor.position < editor.line.size()) {
        remove_bytes(1);
    } else {
        beep();
    }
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
    {27, false, escape_key},
    {KEY_HOME, false, home_key},
    {KEY_END, false, end_key},
    {KEY_LEFT, false, left_key},
    {KEY_RIGHT, false, right_key},
    {KEY_UP, false, up_key},
    {KEY_DOWN, false, down_key},
    {KEY_DELETE, false, delete_key},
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
    Text key = take_key();
    if (key.size() >= 2) return static_cast<uint8_t>(key[1]) * 256 + 255;
    if (key.size() == 1) return static_cast<uint8_t>(key[0]);
    return -1;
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
            move_cursor_by(line_length() - edit_position());
            place_cursor(0, 0, editor.was_visible ? CURSOR_SHOWN : CURSOR_HIDDEN);
            return std::move(editor.line);
        }
    }
}

// --- Fields ---------------------------------------------------------------------------------------------------------

// The next byte of the pending input, or END_OF_DATA.
int next_byte() {
    if (!input.from_stream) {
        if (input.position >= input.line.size()) return END_OF_DATA;
        return static_cast<uint8_t>(input.line[input.position++]);
    }
    if (input.look_ahead != NO_LOOK_AHEAD) {
        int byte = input.look_ahead;
        input.look_ahead = NO_LOOK_AHEAD;
        return byte;
    }
    return platform::read_stdin_byte();
}

// Makes a byte just taken the next byte again.
void give_back(int byte) {
    if (byte == END_OF_DATA) return;
    if (input.from_stream) {
        input.look_ahead = byte;
    } else {
        --input.position;
    }
}

// The first byte after blanks and tabs.
int skip_blanks() {
    int byte = next_byte();
    while (byte == ' ' || byte == '\t') byte = next_byte();
    return byte;
}

// After a carriage return: a line feed directly after it belongs to the same line end.
void finish_carriage_return() {
    int byte = next_byte();
    if (byte != '\n') give_back(byte);
}

// After a closing quote: blanks, then at most one delimiter.
void delimiter_step() {
    int byte = skip_blanks();
    if (byte == '\n' || byte == ',') return;
    if (byte == '\r') {
        finish_carriage_return();
        return;
    }
    give_back(byte);
}

// Collects the bytes of one field into `field`; gives how many were stored.
size_t collect_field(char (&field)[FIELD_LIMIT]) {
    size_t stored = 0;
    int byte = skip_blanks();
    const bool quoted = byte == '"';
    if (quoted) byte = next_byte();
    for (;;) {
        if (byte == END_OF_DATA || byte == '\n') break;
        if (byte == '\r') {
            finish_carriage_return();
            break;
        }
        if (byte == ',' && !quoted) break;
        if (byte == '"' && quoted) {
            delimiter_step();
            break;
        }
        field[stored++] = static_cast<char>(byte);
        if (stored == FIELD_LIMIT) break;
        byte = next_byte();
    }
    return stored;
}

}  // namespace

// --- Operations -----------------------------------------------------------------------------------------------------

// Console: prompt, "? ", one edited line, the line end. Stream: nothing is written; when the input holds no
// further byte the program ends here with status 0, so one byte is read ahead into the look-ahead.
void input_prompt(const Text& prompt) {
    take_standard_handles();
    if (!platform::input_is_console()) {
        input.from_stream = true;
        if (input.look_ahead == NO_LOOK_AHEAD) {
            int byte = platform::read_stdin_byte();
            if (byte == END_OF_DATA) end_program(0);
            input.look_ahead = byte;
        }
        service_outcome = OUTCOME_SUCCESS;
        return;
    }
    input.from_stream = false;
    input.line.clear();
    input.position = 0;
    console_write(nullptr, 0, true);
    if (!prompt.empty()) print_text(prompt, false);
    write_text(PROMPT_MARK, 2);
    // When "? " ends in the bottom-right cell, its wrap is carried out now, so that the line starts where the
    // cursor stands.
    console_write(nullptr, 0, true);
    Text typed = edit_line();
    const int outcome = service_outcome;
    print_line_end();
    input.line = std::move(typed);
    service_outcome = outcome;
}

// The next field, up to its first zero byte; the bytes after it stay pending.
void read_field(Text& destination) {
    char field[FIELD_LIMIT];
    size_t stored = collect_field(field);
    size_t length = 0;
    while (length < stored && field[length] != '\0') ++length;
    try {
        destination.assign(field, length);
        service_outcome = OUTCOME_SUCCESS;
    } catch (const std::bad_alloc&) {
        destination.clear();
        service_outcome = OUTCOME_OUT_OF_MEMORY;
    }
}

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

// The state at program start, for tests.
void line_input_reset_state() {
    input = InputLine{};
    editor = Editor{};
}
