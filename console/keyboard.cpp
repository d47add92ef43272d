// The keyboard reader: turns console key events into key codes held in a ring, composes characters from Alt with
// keypad digits, and turns the closing of the console into the close code.
#include "console/keyboard.h"
#include "console/keyboard_testing.h"

#include <array>
#include <cctype>
#include <cstdlib>

#include "platform/platform.h"

namespace {

constexpr int KEY_BUFFER_SLOTS = 512;

// The key codes waiting for the line editor; empty when both positions are equal, so at most 511 are held.
struct KeyBuffer {
    std::array<int, KEY_BUFFER_SLOTS> slots{};
    int read_position = 0;   // the oldest waiting code
    int write_position = 0;  // the next free slot
};

KeyBuffer key_buffer;

// The number being composed with Alt and keypad digits. The true number grows by a factor of ten per digit without
// bound; only its value modulo 256 is ever used, and whether it is zero, so both are kept apart: the value reduced
// modulo 256 (cannot overflow) and whether any non-zero digit has been typed (a composition of 256 still gives 0).
struct AltNumber {
    uint8_t value_mod_256 = 0;
    bool non_zero = false;
};

AltNumber alt_number;

// Set once the console control handler has been installed.
bool handler_installed = false;
// Set once the removal of the handler has been registered as an exit step; registered at most once per process.
bool removal_registered = false;

// One row of the key table: the table entries for a key alone, with Shift, with Ctrl and with Alt.
struct KeyEntries {
    uint16_t alone;
    uint16_t shift;
    uint16_t ctrl;
    uint16_t alt;
};

// Extended entries (n * 256) by scan code 0 to 88. Entries below 256 act as no entry and are written as 0.
// The Alt, Ctrl and Shift entries of rows 1 to 15 follow the classic PC BIOS codes.
constexpr std::array<KeyEntries, 89> KeyCodeTable = {{
    {0, 0, 0, 0},                      // 0x00 none
    {0, 0, 0, 0x0100},                 // 0x01 Escape
    {0, 0, 0, 0x7800},                 // 0x02 1
    {0, 0, 0x0300, 0x7900},            // 0x03 2
    {0, 0, 0, 0x7A00},                 // 0x04 3
    {0, 0, 0, 0x7B00},                 // 0x05 4
    {0, 0, 0, 0x7C00},                 // 0x06 5
    {0, 0, 0, 0x7D00},                 // 0x07 6
    {0, 0, 0, 0x7E00},                 // 0x08 7
    {0, 0, 0, 0x7F00},                 // 0x09 8
    {0, 0, 0, 0x8000},                 // 0x0A 9
    {0, 0, 0, 0x8100},                 // 0x0B 0
    {0, 0, 0, 0x8200},                 // 0x0C minus
    {0, 0, 0, 0x8300},                 // 0x0D equals
    {0, 0, 0, 0x0E00},                 // 0x0E Backspace
    {0, 0x0F00, 0x9400, 0xA500},       // 0x0F Tab
    {0, 0, 0, 0x1000},                 // 0x10 Q
    {0, 0, 0, 0x1100},                 // 0x11 W
    {0, 0, 0, 0x1200},                 // 0x12 E
    {0, 0, 0, 0x1300},                 // 0x13 R
    {0, 0, 0, 0x1400},                 // 0x14 T
    {0, 0, 0, 0x1500},                 // 0x15 Y
    {0, 0, 0, 0x1600},                 // 0x16 U
    {0, 0, 0, 0x1700},                 // 0x17 I
    {0, 0, 0, 0x1800},                 // 0x18 O
    {0, 0, 0, 0x1900},                 // 0x19 P
    {0, 0, 0, 0x1A00},                 // 0x1A left bracket
    {0, 0, 0, 0x1B00},                 // 0x1B right bracket
    {0, 0, 0, 0x1C00},                 // 0x1C Enter
    {0, 0, 0, 0},                      // 0x1D Ctrl
    {0, 0, 0, 0x1E00},                 // 0x1E A
    {0, 0, 0, 0x1F00},                 // 0x1F S
    {0, 0, 0, 0x2000},                 // 0x20 D
    {0, 0, 0, 0x2100},                 // 0x21 F
    {0, 0, 0, 0x2200},                 // 0x22 G
    {0, 0, 0, 0x2300},                 // 0x23 H
    {0, 0, 0, 0x2400},                 // 0x24 J
    {0, 0, 0, 0x2500},                 // 0x25 K
    {0, 0, 0, 0x2600},                 // 0x26 L
    {0, 0, 0, 0x2700},                 // 0x27 semicolon
    {0, 0, 0, 0x2800},                 // 0x28 apostrophe
    {0, 0, 0, 0x2900},                 // 0x29 grave accent
    {0, 0, 0, 0},                      // 0x2A left Shift
    {0, 0, 0, 0},                      // 0x2B backslash
    {0, 0, 0, 0x2C00},                 // 0x2C Z
    {0, 0, 0, 0x2D00},                 // 0x2D X
    {0, 0, 0, 0x2E00},                 // 0x2E C
    {0, 0, 0, 0x2F00},                 // 0x2F V
    {0, 0, 0, 0x3000},                 // 0x30 B
    {0, 0, 0, 0x3100},                 // 0x31 N
    {0, 0, 0, 0x3200},                 // 0x32 M
    {0, 0, 0, 0x3300},                 // 0x33 comma
    {0, 0, 0, 0x3400},                 // 0x34 full stop
    {0, 0, 0, 0x3500},                 // 0x35 slash
    {0, 0, 0, 0},                      // 0x36 right Shift
    {0, 0, 0, 0},                      // 0x37 keypad asterisk
    {0, 0, 0, 0},                      // 0x38 Alt
    {0, 0, 0, 0},                      // 0x39 Space
    {0, 0, 0, 0},                      // 0x3A Caps Lock
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // 0x3B F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},  // 0x3C F2
    {0x3D00, 0x5600, 0x6000, 0x6A00},  // 0x3D F3
    {0x3E00, 0x5700, 0x6100, 0x6B00},  // 0x3E F4
    {0x3F00, 0x5800, 0x6200, 0x6C00},  // 0x3F F5
    {0x4000, 0x5900, 0x6300, 0x6D00},  // 0x40 F6
    {0x4100, 0x5A00, 0x6400, 0x6E00},  // 0x41 F7
    {0x4200, 0x5B00, 0x6500, 0x6F00},  // 0x42 F8
    {0x4300, 0x5C00, 0x6600, 0x7000},  // 0x43 F9
    {0x4400, 0x5D00, 0x6700, 0x7100},  // 0x44 F10
    {0, 0, 0, 0},                      // 0x45 Num Lock
    {0, 0, 0, 0},                      // 0x46 Scroll Lock
    {0x4700, 0, 0x7700, 0},            // 0x47 keypad 7 / Home
    {0x4800, 0, 0x8D00, 0},            // 0x48 keypad 8 / Up
    {0x4900, 0, 0x8400, 0},            // 0x49 keypad 9 / PgUp
    {0, 0, 0, 0},                      // 0x4A keypad minus
    {0x4B00, 0, 0x7300, 0},            // 0x4B keypad 4 / Left
    {0x4C00, 0, 0x8F00, 0x4C00},       // 0x4C keypad 5
    {0x4D00, 0, 0x7400, 0},            // 0x4D keypad 6 / Right
    {0, 0, 0, 0},                      // 0x4E keypad plus
    {0x4F00, 0, 0x7500, 0},            // 0x4F keypad 1 / End
    {0x5000, 0, 0x9100, 0},            // 0x50 keypad 2 / Down
    {0x5100, 0, 0x7600, 0},            // 0x51 keypad 3 / PgDn
    {0x5200, 0, 0x9200, 0},            // 0x52 keypad 0 / Ins
    {0x5300, 0, 0x9300, 0},            // 0x53 keypad full stop / Del
    {0, 0, 0, 0},                      // 0x54 none
    {0, 0, 0, 0},                      // 0x55 none
    {0, 0, 0, 0},                      // 0x56 none
    {0x8500, 0x8700, 0x8900, 0x8B00},  // 0x57 F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // 0x58 F12
}};

// One row of the enhanced key table: a scan code and its entries; here an entry below 256 is the key code itself.
struct EnhancedKey {
    uint16_t scan_code;
    KeyEntries entries;
};

// The grey cursor block and the keypad's Enter and slash, which the console flags as enhanced.
constexpr std::array<EnhancedKey, 12> EnhancedKeyTable = {{
    {28, {13, 13, 10, 0xA600}},              // keypad Enter
    {53, {47, 63, 0x9500, 0xA400}},          // keypad slash
    {71, {0x4700, 0x4700, 0x7700, 0x9700}},  // Home
    {72, {0x4800, 0x4800, 0x8D00, 0x9800}},  // Up
    {73, {0x4900, 0x4900, 0x8400, 0x9900}},  // PgUp
    {75, {0x4B00, 0x4B00, 0x7300, 0x9B00}},  // Left
    {77, {0x4D00, 0x4D00, 0x7400, 0x9D00}},  // Right
    {79, {0x4F00, 0x4F00, 0x7500, 0x9F00}},  // End
    {80, {0x5000, 0x5000, 0x9100, 0xA000}},  // Down
    {81, {0x5100, 0x5100, 0x7600, 0xA100}},  // PgDn
    {82, {0x5200, 0x5200, 0x9200, 0xA200}},  // Insert
    {83, {0x5300, 0x5300, 0x9300, 0xA300}},  // Delete
}};

// Which entry of a row a press uses.
enum class Column { Alone, Shift, Ctrl, Alt };

// The column for a control-key state: Alt before Ctrl before Shift.
Column modifier_column(uint32_t state) {
    if (state & (platform::RIGHT_ALT_PRESSED | platform::LEFT_ALT_PRESSED)) return Column::Alt;
    if (state & (platform::RIGHT_CTRL_PRESSED | platform::LEFT_CTRL_PRESSED)) return Column::Ctrl;
    if (state & platform::SHIFT_PRESSED) return Column::Shift;
    return Column::Alone;
}

// The entry of a row in the given column.
uint16_t entry_in(const KeyEntries& row, Column column) {
    switch (column) {
        case Column::Alone: return row.alone;
        case Column::Shift: return row.shift;
        case Column::Ctrl: return row.ctrl;
        case Column::Alt: return row.alt;
    }
    return 0;
}

// The extended key code of a table entry of 256 or more: the entry with its low byte set to 255.
int extended_code(uint16_t entry) { return (entry & 0xFF00) | 0xFF; }

// The code of an enhanced key that gives no character, or -1 when it has none.
int translate_enhanced_key(uint16_t scan_code, Column column) {
    for (const EnhancedKey& key : EnhancedKeyTable) {
        if (key.scan_code != scan_code) continue;
        uint16_t entry = entry_in(key.entries, column);
        if (entry == 0 && column != Column::Alone) return -1;
        return entry < 256 ? entry : extended_code(entry);
    }
    return -1;
}

// A character with its case swapped by the C library's classification; values beyond a byte stay as they are.
uint16_t swap_case(uint16_t c) {
    if (c > 255) return c;
    if (std::isupper(c)) return static_cast<uint16_t>(std::tolower(c));
    if (std::islower(c)) return static_cast<uint16_t>(std::toupper(c));
    return c;
}

// Puts a code into the ring; a full ring loses its oldest code.
void append_key(int code) {
    key_buffer.slots[key_buffer.write_position] = code;
    key_buffer.write_position = (key_buffer.write_position + 1) % KEY_BUFFER_SLOTS;
    if (key_buffer.write_position == key_buffer.read_position) {
        key_buffer.read_position = (key_buffer.read_position + 1) % KEY_BUFFER_SLOTS;
    }
}

// True when no code waits in the ring.
bool key_buffer_empty() { return key_buffer.read_position == key_buffer.write_position; }

// Appends the composed character, if a non-zero number has been composed, and ends the composition.
void finish_composition() {
    if (!alt_number.non_zero) return;
    append_key(alt_number.value_mod_256);
    alt_number = AltNumber{};
}

// True when Alt is held without Ctrl or Shift.
bool alt_only(uint32_t state) {
    bool alt = (state & (platform::RIGHT_ALT_PRESSED | platform::LEFT_ALT_PRESSED)) != 0;
    bool others = (state & (platform::RIGHT_CTRL_PRESSED | platform::LEFT_CTRL_PRESSED | platform::SHIFT_PRESSED)) != 0;
    return alt && !others;
}

// Handles one key press: a keypad digit with Alt alone extends the composition; any other code ends it.
void handle_key_press(const platform::KeyEventRecord& key) {
    if (key.repeat_count == 0) return;
    int code = translate_key(key.ascii_char, key.virtual_scan_code, key.virtual_key_code, key.control_key_state);
    bool alt_alone = alt_only(key.control_key_state);
    if (key.virtual_key_code >= platform::VK_NUMPAD0 && key.virtual_key_code <= platform::VK_NUMPAD9 && alt_alone) {
        int digit = key.virtual_key_code - platform::VK_NUMPAD0;
        alt_number.value_mod_256 = static_cast<uint8_t>((alt_number.value_mod_256 * 10 + digit) % 256);
        alt_number.non_zero = alt_number.non_zero || digit != 0;
        if (code >= 0) append_key(code);
    } else if (code >= 0) {
        alt_number = AltNumber{};
        append_key(code);
    } else if (!alt_alone) {
        finish_composition();
    }
}

// Handles one key release: any release without Alt alone (the release of Alt itself) ends a composition.
void handle_key_release(const platform::KeyEventRecord& key) {
    if (!alt_only(key.control_key_state)) finish_composition();
}

// The exit step that takes the control handler away again when the program ends normally.
void remove_control_handler() { platform::set_console_ctrl_handler(on_console_control, false); }

// Installs the control handler and registers its removal, the first time only.
void install_control_handler() {
    if (handler_installed) return;
    platform::set_console_ctrl_handler(on_console_control, true);
    handler_installed = true;
    if (!removal_registered) {
        // NOLINTNEXTLINE(cert-err33-c): cannot fail; 32 are guaranteed, the program makes two
        std::atexit(remove_control_handler);
        removal_registered = true;
    }
}

}  // namespace

// The key code of a key press, or -1 for none.
int translate_key(uint8_t ch, uint16_t scan_code, uint16_t virtual_key, uint32_t control_key_state) {
    Column column = modifier_column(control_key_state);
    if (ch == 0 && (control_key_state & platform::ENHANCED_KEY)) return translate_enhanced_key(scan_code, column);
    if (scan_code >= KeyCodeTable.size()) return ch != 0 ? ch : -1;

    uint16_t c = platform::map_virtual_key_to_char(virtual_key);
    uint16_t c_swapped = swap_case(c);
    uint16_t entry = entry_in(KeyCodeTable[scan_code], column);
    if (column == Column::Alone && ch != 0) entry = c;
    if (entry >= 256 && (ch == c || ch == c_swapped)) return extended_code(entry);
    if (ch != 0) return ch;
    return -1;
}

// Takes every waiting console event off the console's queue, without waiting for one.
void poll_keyboard() {
    install_control_handler();
    platform::InputRecord record{};
    while (platform::peek_console_input(record)) {
        // A record that cannot be taken off the queue would be seen again at once; leave it for the next poll.
        if (!platform::read_console_input(record)) return;
        if (record.type != platform::InputEventType::Key) continue;
        if (record.key.key_down) {
            handle_key_press(record.key);
        } else {
            handle_key_release(record.key);
        }
    }
}

// True when a key code waits; never takes one.
bool key_waiting() {
    poll_keyboard();
    return !key_buffer_empty();
}

// Takes the oldest waiting key code: a character 0 to 255 or an extended code n * 256 + 255; -1 when none waits.
int take_key_code() {
    poll_keyboard();
    if (key_buffer_empty()) return -1;
    int code = key_buffer.slots[key_buffer.read_position];
    key_buffer.read_position = (key_buffer.read_position + 1) % KEY_BUFFER_SLOTS;
    return code;
}

// The oldest waiting key code as one byte (a character) or the bytes 255 and n (an extended code), or empty.
Text take_key() {
    int code = take_key_code();
    if (code < 0) return Text{};
    if (code < 256) return Text(1, static_cast<char>(code));
    return Text{static_cast<char>(255), static_cast<char>(code >> 8)};
}

// The console control handler: closing the console, logging off and shutting down become the close code, so the line
// editor sees a key; every other event (Ctrl+C, Ctrl+Break) is left to the default action, which ends the process.
// The platform calls it on the main thread from within peek_console_input, between two records, so its append cannot
// interleave with the ring updates of poll_keyboard and take_key_code.
bool on_console_control(uint32_t event) {
    switch (event) {
        case platform::CTRL_CLOSE_EVENT:
        case platform::CTRL_LOGOFF_EVENT:
        case platform::CTRL_SHUTDOWN_EVENT: append_key(KEY_CODE_CLOSE); return true;
        default: return false;
    }
}

// Empties the ring, drops any composition and forgets the installed handler.
void keyboard_reset_state() {
    key_buffer = KeyBuffer{};
    alt_number = AltNumber{};
    handler_installed = false;
}
