// Fuzz target: arbitrary keys typed at a "? " prompt on in-memory consoles of every size, checked against a plain
// model of the same edits: the field read from the line, the cursor on the edit position, the line's cells, the beeps.
//
// Input: width (2 bytes), window height, cursor column and row at the prompt, a flags byte (bit 0: the buffer has
// room below the window for the whole line, so the window moves down instead of the text moving up; bit 1: the
// cursor is hidden before the line; bits 2-3: rows above the window); then one key per byte: bytes 20-FF type
// themselves, bytes 00-1F pick a key from KEYS. One of them resizes the window between keys and then presses Ctrl+L
// (on a console whose buffer is its window; elsewhere it is Ctrl+L alone). Besides the model line, every run checks
// that the window shows the line laid out from the cursor's cell, whatever has scrolled, been redrawn or resized.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "console/line_editor_testing.h"
#include "console/line_input.h"
#include "console/line_input_testing.h"
#include "console/screen.h"
#include "console/screen_testing.h"
#include "fuzz/fuzz_support.h"
#include "platform/memory/memory_console.h"
#include "platform/virtual_keys.h"

namespace {

using platform::ENHANCED_KEY;
using platform::LEFT_ALT_PRESSED;
using platform::LEFT_CTRL_PRESSED;
using platform::SHIFT_PRESSED;

constexpr size_t MAX_KEYS = 128;
constexpr size_t FIELD_LIMIT = 4096;
constexpr int ALT_KEYPAD_A = -2;  // Alt held, keypad 6 and 5, Alt released: the code 65
constexpr int RESIZE = -3;        // the window takes the next size of resized_to, then Ctrl+L (the code 12)

// A key as the console reports it, and the code the keyboard reader makes of it.
struct Key {
    uint8_t ascii_char;
    uint16_t virtual_key_code;
    uint16_t virtual_scan_code;
    uint32_t control_key_state;
    int code;
};

constexpr Key KEYS[] = {
    {8, platform::VK_BACK, 0x0E, 0, 8},
    {9, platform::VK_TAB, 0x0F, 0, 9},
    {27, platform::VK_ESCAPE, 0x01, 0, 27},
    {0, platform::VK_HOME, 0x47, ENHANCED_KEY, KEY_CODE_HOME},
    {0, platform::VK_END, 0x4F, ENHANCED_KEY, KEY_CODE_END},
    {0, platform::VK_LEFT, 0x4B, ENHANCED_KEY, KEY_CODE_LEFT},
    {0, platform::VK_RIGHT, 0x4D, ENHANCED_KEY, KEY_CODE_RIGHT},
    {0, platform::VK_UP, 0x48, ENHANCED_KEY, KEY_CODE_UP},
    {0, platform::VK_DOWN, 0x50, ENHANCED_KEY, KEY_CODE_DOWN},
    {0, platform::VK_DELETE, 0x53, ENHANCED_KEY, KEY_CODE_DELETE},
    {0, platform::VK_LEFT, 0x4B, ENHANCED_KEY | SHIFT_PRESSED, KEY_CODE_LEFT},
    {0, platform::VK_END, 0x4F, 0, KEY_CODE_END},  // keypad 1 with Num Lock off
    {0, platform::VK_UP, 0x48, 0, KEY_CODE_UP},    // keypad 8 with Num Lock off
    {8, 'H', 0x23, LEFT_CTRL_PRESSED, 8},          // Ctrl+H
    {9, 'I', 0x17, LEFT_CTRL_PRESSED, 9},          // Ctrl+I
    {0, 0, 0, 0, ALT_KEYPAD_A},
    // Keys the editor ignores.
    {0, platform::VK_INSERT, 0x52, ENHANCED_KEY, KEY_CODE_INSERT},
    {0, platform::VK_PRIOR, 0x49, ENHANCED_KEY, KEY_CODE_PAGE_UP},
    {0, platform::VK_F1, 0x3B, 0, 0x3BFF},
    {0, platform::VK_F1 + 3, 0x3E, LEFT_ALT_PRESSED, KEY_CODE_CLOSE},  // Alt+F4
    {1, 'A', 0x1E, LEFT_CTRL_PRESSED, 1},                              // Ctrl+A
    {0, platform::VK_LEFT, 0x4B, ENHANCED_KEY | LEFT_CTRL_PRESSED, 0x73FF},
    {'a', 'A', 0x1E, LEFT_ALT_PRESSED, 0x1EFF},  // Alt+A
    {12, 'L', 0x26, LEFT_CTRL_PRESSED, RESIZE},  // a resize, then Ctrl+L
};
constexpr size_t KEY_COUNT = sizeof KEYS / sizeof KEYS[0];

constexpr Key ENTER{13, platform::VK_RETURN, 0x1C, 0, 13};

// The key that types a byte: its US-layout key for printable ASCII, else a key without a known place.
Key typing_key(uint8_t byte) {
    const platform::LayoutKey* layout = platform::virtual_keys_layout_key(byte);
    if (layout == nullptr) return {byte, 0, 0, 0, byte};
    return {byte, layout->virtual_key_code, layout->virtual_scan_code, layout->shift ? SHIFT_PRESSED : 0u, byte};
}

// The key one input byte stands for.
Key key_of_byte(uint8_t byte) { return byte < 0x20 ? KEYS[byte % KEY_COUNT] : typing_key(byte); }

// Queues a key release alone (the console sends Alt's release after an Alt+keypad composition).
void queue_release(uint16_t virtual_key, uint16_t scan_code, uint32_t state) {
    platform::InputRecord release{platform::InputEventType::Key, {false, 1, virtual_key, scan_code, 0, state}};
    memory_console::state().input.push_back(release);
}

// Queues a key's press and release, or the whole Alt+keypad composition.
void queue(const Key& key) {
    if (key.code == ALT_KEYPAD_A) {
        memory_console::queue_key(0, platform::VK_NUMPAD0 + 6, 0x4D, LEFT_ALT_PRESSED);
        memory_console::queue_key(0, platform::VK_NUMPAD0 + 5, 0x4C, LEFT_ALT_PRESSED);
        queue_release(platform::VK_MENU, 0x38, 0);
        return;
    }
    memory_console::queue_key(key.ascii_char, key.virtual_key_code, key.virtual_scan_code, key.control_key_state);
}

// The code of a key that a single press makes.
int code_of(const Key& key) {
    if (key.code == ALT_KEYPAD_A) return 'A';
    return key.code == RESIZE ? 12 : key.code;
}

// The line as the edits make it, with no screen at all: W is the screen width for Up and Down.
struct ModelLine {
    std::string line;
    size_t position = 0;
    size_t longest = 0;  // the longest the line has been
    int beeps = 0;

    // Applies one key code as the editor's key table describes it.
    void apply(int code, size_t width) {
        if (code >= 32 && code <= 255) {
            line.insert(position++, 1, static_cast<char>(code));
        } else if (code == 8 && position > 0) {
            line.erase(--position, 1);
        } else if (code == 9) {
            const size_t blanks = 8 - position % 8;
            line.insert(position, blanks, ' ');
            position += blanks;
        } else if (code == 27) {
            line.clear();
            position = 0;
        } else if (code == KEY_CODE_HOME) {
            position = 0;
        } else if (code == KEY_CODE_END) {
            position = line.size();
        } else if (code == KEY_CODE_LEFT && position > 0) {
            --position;
        } else if (code == KEY_CODE_RIGHT && position < line.size()) {
            ++position;
        } else if (code == KEY_CODE_UP && position >= width) {
            position -= width;
        } else if (code == KEY_CODE_DOWN && position + width <= line.size()) {
            position += width;
        } else if (code == KEY_CODE_DELETE) {
            if (position < line.size()) {
                line.erase(position, 1);
            } else {
                ++beeps;
            }
        }
        longest = std::max(longest, line.size());
    }
};

// The first field of a typed line: leading blanks skipped, then up to a comma, or between double quotes.
std::string first_field(const std::string& line) {
    size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos) return "";
    size_t end;
    if (line[at] == '"') {
        end = line.find('"', ++at);
    } else {
        end = line.find(',', at);
    }
    if (end == std::string::npos) end = line.size();
    return line.substr(at, std::min(end - at, FIELD_LIMIT));
}

struct Setup {
    int width;
    int rows;        // window rows
    int rows_above;  // buffer rows above the window
    int rows_below;  // buffer rows below the window
    int cursor_x;    // where the prompt starts, in the window
    int cursor_row;
    bool hidden;  // the cursor is hidden before the line
    bool stream;  // a window one row high or a buffer one column wide: output is a stream
};

// The console's shape and the prompt's place from the front of the input.
Setup read_setup(FuzzInput& input, size_t key_count) {
    Setup s{};
    s.width = 1 + input.word() % 300;
    s.rows = 1 + input.byte() % 100;
    s.cursor_x = input.byte() % s.width;
    s.cursor_row = input.byte() % s.rows;
    const uint8_t flags = input.byte();
    s.hidden = (flags & 2) != 0;
    s.rows_above = (flags >> 2) & 3;
    // Room for the longest line the keys can make (each key at most 8 bytes), the prompt and two line ends.
    if (flags & 1) s.rows_below = static_cast<int>((s.cursor_x + 2 + 8 * key_count) / s.width) + 3;
    s.stream = s.width == 1 || s.rows == 1;
    return s;
}

// A blank console of that shape with the cursor where the prompt starts; the services as at program start.
void start_console(const Setup& s) {
    const int top = s.rows_above;
    memory_console::reset(s.width, s.rows_above + s.rows + s.rows_below, top, top + s.rows - 1);
    memory_console::State& console = memory_console::state();
    console.cursor = {static_cast<int16_t>(s.cursor_x), static_cast<int16_t>(top + s.cursor_row)};
    console.cursor_visible = !s.hidden;
    screen_reset_state();
    line_input_reset_state();
    line_editor_reset_state();
    keyboard_reset_state();
}

// Cell numbers count buffer cells in reading order from the buffer's top-left.
int cursor_cell() {
    const memory_console::State& console = memory_console::state();
    return console.cursor.y * console.width + console.cursor.x;
}

// The prompt and the line stand from the prompt's cell on, in the console's attribute; every cell after the line
// is blank (removals blank what they free), up to the end of the window (a line taller than the window is not
// written below it, where a buffer taller than the window has rows).
void check_line_cells(int line_start, const std::string& line) {
    const memory_console::State& console = memory_console::state();
    const std::string expected = "? " + line;
    const int first = line_start - 2;
    const int window_end = (console.window.bottom + 1) * console.width;
    for (int index = first; index < window_end; ++index) {
        const size_t i = static_cast<size_t>(index - first);
        const char ch = i < expected.size() ? expected[i] : ' ';
        FUZZ_CHECK(console.cells[index].ch == static_cast<uint8_t>(ch) && console.cells[index].attributes == 7);
    }
}

// Whether the line can be checked on the screen: no text has moved up in the buffer (the line, the cell after it
// and the line end all stayed inside the window at start, or the window could move down), and the window still
// shows the line's first byte.
bool line_on_screen(const Setup& s, int line_start, int furthest_cell) {
    const memory_console::State& console = memory_console::state();
    const int window_end = (s.rows_above + s.rows) * s.width;  // the first cell below the window at start
    const bool text_moved_up = s.rows_below == 0 && furthest_cell >= window_end;
    return !text_moved_up && console.window.top * s.width <= line_start;
}

// The window shows the line laid out from the cursor's cell: "? " right before byte 0, the line's bytes, blanks
// after its end, in every window cell from the prompt's on; the cursor stands in the window.
void check_window(const std::string& line, size_t pos) {
    const memory_console::State& console = memory_console::state();
    FUZZ_CHECK(console.cursor.y >= console.window.top && console.cursor.y <= console.window.bottom);
    const long long window_start = static_cast<long long>(console.window.top) * console.width;
    const long long window_end = (static_cast<long long>(console.window.bottom) + 1) * console.width;
    const long long origin = cursor_cell() - static_cast<long long>(pos);
    const std::string expected = "? " + line;
    for (long long index = std::max(origin - 2, window_start); index < window_end; ++index) {
        const size_t i = static_cast<size_t>(index - (origin - 2));
        const char ch = i < expected.size() ? expected[i] : ' ';
        FUZZ_CHECK(console.cells[static_cast<size_t>(index)].ch == static_cast<uint8_t>(ch));
    }
}

// The sizes a resize key gives in turn: smaller, larger, back to the size at the start.
struct Size {
    int width;
    int rows;
};
Size resized_to(const Setup& s, int resizes) {
    switch (resizes % 3) {
        case 0: return {std::max(2, s.width / 2 + 1), std::max(2, s.rows / 2 + 1)};
        case 1: return {s.width + 13, s.rows + 4};
        default: return {s.width, s.rows};
    }
}

// A console that a resize key resizes: its buffer is its window, and it is no stream.
bool resizable(const Setup& s) { return !s.stream && s.rows_above == 0 && s.rows_below == 0; }

// Queues the keys up to the first resize key; each resize key becomes a step that runs once the keys before it
// are taken: the window takes its next size, then Ctrl+L and the keys up to the next resize key are queued.
void queue_keys(const Setup& s, const std::vector<Key>& keys, bool then_enter) {
    std::vector<std::vector<Key>> batches(1);
    for (const Key& key : keys) {
        if (key.code == RESIZE) batches.emplace_back();
        batches.back().push_back(key);
    }
    if (then_enter) batches.back().push_back(ENTER);
    auto queue_batch = [](const std::vector<Key>& batch) {
        for (const Key& key : batch) {
            if (key.code != RESIZE) queue(key);
        }
    };
    queue_batch(batches[0]);
    for (size_t b = 1; b < batches.size(); ++b) {
        const Size size = resized_to(s, static_cast<int>(b - 1));
        const bool resize = resizable(s);
        memory_console::state().when_idle.push_back([batch = batches[b], size, resize, queue_batch] {
            if (resize) memory_console::resize_window(size.width, size.rows);
            memory_console::queue_key(12, 'L', 0x26, LEFT_CTRL_PRESSED);
            queue_batch(batch);
        });
    }
}

}  // namespace

// One run: the keys at a prompt twice, waiting for more and then ended with Enter, against the model.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input{data, size};
    const size_t key_count = std::min(MAX_KEYS, size > 6 ? size - 6 : 0);
    const Setup s = read_setup(input, key_count);
    const size_t width = s.stream ? 80 : static_cast<size_t>(s.width);
    const int line_start = (s.rows_above + s.cursor_row) * s.width + s.cursor_x + 2;

    ModelLine model;
    std::vector<Key> keys;
    size_t model_width = width;  // Up and Down go by the width of the latest Ctrl+L after a resize
    int resizes = 0;
    while (input.left() > 0 && keys.size() < MAX_KEYS) {
        keys.push_back(key_of_byte(input.byte()));
        const Key& key = keys.back();
        FUZZ_CHECK(key.code == ALT_KEYPAD_A ||
                   translate_key(key.ascii_char, key.virtual_scan_code, key.virtual_key_code, key.control_key_state) ==
                       code_of(key));
        if (key.code == RESIZE && resizable(s)) model_width = static_cast<size_t>(resized_to(s, resizes++).width);
        model.apply(code_of(key), model_width);
    }
    const bool resized = resizes > 0;
    const memory_console::State& console = memory_console::state();

    // The keys without Enter: the editor waits for more when they run out. After each key the cursor is shown.
    start_console(s);
    queue_keys(s, keys, false);
    bool waited = false;
    try {
        input_prompt("");
    } catch (const memory_console::InputExhausted&) {
        waited = true;
    }
    FUZZ_CHECK(waited);
    FUZZ_CHECK(console.beeps == model.beeps);
    if (!s.stream) {
        FUZZ_CHECK(console.cursor_visible);
        check_window(model.line, model.position);
        if (!resized && line_on_screen(s, line_start, line_start + static_cast<int>(model.longest))) {
            FUZZ_CHECK(cursor_cell() == line_start + static_cast<int>(model.position));
            check_line_cells(line_start, model.line);
        }
    }

    // The same keys and Enter: the field is the model line's first field, the cursor's visibility is as before the
    // line, and the line end leaves the cursor at the start of the row after the line's last byte.
    start_console(s);
    queue_keys(s, keys, true);
    input_prompt("");
    Text field;
    read_field(field);
    FUZZ_CHECK(field == first_field(model.line));
    FUZZ_CHECK(console.beeps == model.beeps);
    if (!s.stream) {
        FUZZ_CHECK(console.cursor_visible == !s.hidden);
        const int line_end = line_start + static_cast<int>(model.line.size());
        const int next_row_start = (line_end / s.width + 1) * s.width;
        if (!resized &&
            line_on_screen(s, line_start, std::max(line_start + static_cast<int>(model.longest), next_row_start))) {
            FUZZ_CHECK(cursor_cell() == next_row_start);
            check_line_cells(line_start, model.line);
        }
    }
    return 0;
}
