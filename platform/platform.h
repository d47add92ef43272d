// The console primitives the run-time is written against: a screen buffer of cells with a window and a cursor on
// standard output, key events on standard input, a byte stream when either is redirected, and the end of the process.
//
// Four consoles stand behind these declarations, one chosen when linking: platform/posix (a real terminal),
// platform/windows (the Windows console), platform/web (a browser page) and platform/memory (an in-memory console for
// tests). Each function behaves as the console function of the same purpose would: it reports failure with false and
// changes nothing it could not do. Coordinates are 0-based buffer cells; rectangles are inclusive on all four sides.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct Coord {
    int16_t x;  // buffer column
    int16_t y;  // buffer row
};

struct Rect {
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;
};

struct ScreenBufferInfo {
    Coord size;           // buffer width and height in cells
    Coord cursor;         // the cell the cursor stands on
    uint16_t attributes;  // the attribute new text takes
    Rect window;          // the rows and columns visible, in buffer coordinates
};

struct CharCell {
    uint8_t ch;
    uint16_t attributes;
};

// The attribute of text that nothing has coloured: light grey on black. A terminal shows every cell in it.
constexpr uint16_t DEFAULT_ATTRIBUTES = 0x07;

// The size of the classic text screen: what a console is taken to be when it cannot tell its own size.
constexpr int DEFAULT_COLUMNS = 80;
constexpr int DEFAULT_ROWS = 25;

// Control-key state bits of a key event.
constexpr uint32_t RIGHT_ALT_PRESSED = 0x0001;
constexpr uint32_t LEFT_ALT_PRESSED = 0x0002;
constexpr uint32_t RIGHT_CTRL_PRESSED = 0x0004;
constexpr uint32_t LEFT_CTRL_PRESSED = 0x0008;
constexpr uint32_t SHIFT_PRESSED = 0x0010;
constexpr uint32_t NUMLOCK_ON = 0x0020;
constexpr uint32_t SCROLLLOCK_ON = 0x0040;
constexpr uint32_t CAPSLOCK_ON = 0x0080;
constexpr uint32_t ENHANCED_KEY = 0x0100;

// Virtual-key codes the keyboard reader looks at by name.
constexpr uint16_t VK_BACK = 0x08;
constexpr uint16_t VK_TAB = 0x09;
constexpr uint16_t VK_CLEAR = 0x0C;
constexpr uint16_t VK_RETURN = 0x0D;
constexpr uint16_t VK_SHIFT = 0x10;
constexpr uint16_t VK_CONTROL = 0x11;
constexpr uint16_t VK_MENU = 0x12;
constexpr uint16_t VK_ESCAPE = 0x1B;
constexpr uint16_t VK_SPACE = 0x20;
constexpr uint16_t VK_PRIOR = 0x21;
constexpr uint16_t VK_NEXT = 0x22;
constexpr uint16_t VK_END = 0x23;
constexpr uint16_t VK_HOME = 0x24;
constexpr uint16_t VK_LEFT = 0x25;
constexpr uint16_t VK_UP = 0x26;
constexpr uint16_t VK_RIGHT = 0x27;
constexpr uint16_t VK_DOWN = 0x28;
constexpr uint16_t VK_INSERT = 0x2D;
constexpr uint16_t VK_DELETE = 0x2E;
constexpr uint16_t VK_NUMPAD0 = 0x60;
constexpr uint16_t VK_NUMPAD9 = 0x69;
constexpr uint16_t VK_MULTIPLY = 0x6A;
constexpr uint16_t VK_ADD = 0x6B;
constexpr uint16_t VK_SUBTRACT = 0x6D;
constexpr uint16_t VK_DECIMAL = 0x6E;
constexpr uint16_t VK_DIVIDE = 0x6F;
constexpr uint16_t VK_F1 = 0x70;
constexpr uint16_t VK_F12 = 0x7B;

struct KeyEventRecord {
    bool key_down;
    uint16_t repeat_count;
    uint16_t virtual_key_code;
    uint16_t virtual_scan_code;
    uint8_t ascii_char;  // the key's character in the console's code page, 0 for none
    uint32_t control_key_state;
};

enum class InputEventType : uint8_t { Key, Other };

struct InputRecord {
    InputEventType type;
    KeyEventRecord key;  // meaningful when type is Key
};

// Console control events.
constexpr uint32_t CTRL_C_EVENT = 0;
constexpr uint32_t CTRL_BREAK_EVENT = 1;
constexpr uint32_t CTRL_CLOSE_EVENT = 2;
constexpr uint32_t CTRL_LOGOFF_EVENT = 5;
constexpr uint32_t CTRL_SHUTDOWN_EVENT = 6;

// A control handler returns true when it handled the event. It runs on the program's main thread, from within
// peek_console_input, never from a signal handler.
using ControlHandler = bool (*)(uint32_t event);

// --- Standard input ---------------------------------------------------------------------------------------------

// True when standard input is a console (a terminal): key events can be read from it.
bool input_is_console();

// Puts the console input into the mode the keyboard reader needs, with Ctrl+C processed by the system
// (on a terminal: no canonical mode, no echo, signals kept, no flow control, CR left as CR).
bool enable_processed_input();

// The oldest waiting input event, left in the queue. False when the call fails or nothing waits. Never waits.
bool peek_console_input(InputRecord& record);

// Removes the oldest waiting input event from the queue.
bool read_console_input(InputRecord& record);

// Installs (add) or removes a handler for console control events.
bool set_console_ctrl_handler(ControlHandler handler, bool add);

// The character a virtual key gives on its own, unshifted (upper-case letters for letter keys), 0 for none.
uint16_t map_virtual_key_to_char(uint16_t virtual_key);

// Waits for console input, returning as soon as it arrives or as soon as something else may have changed (a pending
// key's time runs out, a signal leaves work). The time is an upper bound only where the platform cannot wake for
// everything that ends a wait early; 0 does not wait. Pending output reaches the screen first.
void wait_for_input(uint32_t milliseconds);

// The next byte of standard input read as a stream in text mode (CR LF arrives as LF, a byte 26 ends the input),
// or -1 at the end of the input. Pending output reaches its destination before a read that may block.
int read_stdin_byte();

// --- Standard output --------------------------------------------------------------------------------------------

// Size, cursor, attribute and window of the screen buffer. False when standard output is not a console.
bool get_screen_buffer_info(ScreenBufferInfo& info);

// Writes count characters into consecutive cells of one row from `at`, each with the attribute. The cursor stays.
bool write_output_cells(const uint8_t* chars, int count, Coord at, uint16_t attributes);

// Sets count cells from `at` (wrapping to following rows) to the attribute, or to the character.
bool fill_output_attribute(uint16_t attributes, int count, Coord at);
bool fill_output_character(uint8_t ch, int count, Coord at);

// Moves the cells of the source rectangle so that its top-left cell lands on the destination; the source cells not
// covered by the destination take the fill. No clipping rectangle.
bool scroll_screen_buffer(Rect source, Coord destination, CharCell fill);

bool set_cursor_position(Coord at);
bool get_cursor_visible(bool& visible);
bool set_cursor_visible(bool visible);

// Moves the window onto the given buffer rectangle (absolute coordinates).
bool set_window(Rect window);

// Writes bytes unchanged to standard output; `written` receives how many were taken. False on failure.
bool write_file(const uint8_t* bytes, uint32_t count, uint32_t& written);

// Sounds a tone; returns when the tone has ended.
void beep(uint32_t frequency, uint32_t duration_ms);

// --- Process ----------------------------------------------------------------------------------------------------

// Ends the process with the status after the registered exit steps; the terminal is left as it was found.
[[noreturn]] void exit_process(int status);

}  // namespace platform
