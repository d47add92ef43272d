// The US keyboard layout as data: the character each virtual key gives, the key that types each character, the keys
// behind the control bytes, and the named keys a terminal's sequences stand for.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform {

// NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding): fields in the order a row is read; 2 bytes a key
struct LayoutKey {
    uint8_t ascii_char;          // the character the key types
    uint16_t virtual_key_code;   // its virtual-key code
    uint16_t virtual_scan_code;  // its set-1 scan code
    bool shift;                  // Shift is needed for the character
};

// The US-layout key that types a printable ASCII character (32 to 126), or nullptr for any other byte.
const LayoutKey* virtual_keys_layout_key(uint8_t ch);

// The character the same key types with Shift (a for a gives A, 1 gives !), or ch itself when there is none.
uint8_t virtual_keys_layout_shifted(uint8_t ch);

// A key as the console reports it: virtual-key code, scan code, character, and the state bits it always carries.
struct KeyCodes {
    uint16_t virtual_key_code;
    uint16_t virtual_scan_code;
    uint8_t ascii_char;
    uint32_t control_key_state;
};

inline constexpr KeyCodes KEY_ESCAPE{VK_ESCAPE, 0x01, 27, 0};
inline constexpr KeyCodes KEY_BACKSPACE{VK_BACK, 0x0E, 8, 0};
inline constexpr KeyCodes KEY_TAB{VK_TAB, 0x0F, 9, 0};
inline constexpr KeyCodes KEY_ENTER{VK_RETURN, 0x1C, 13, 0};

// The grey cursor block.
inline constexpr KeyCodes KEY_UP{VK_UP, 0x48, 0, ENHANCED_KEY};
inline constexpr KeyCodes KEY_DOWN{VK_DOWN, 0x50, 0, ENHANCED_KEY};
inline constexpr KeyCodes KEY_RIGHT{VK_RIGHT, 0x4D, 0, ENHANCED_KEY};
inline constexpr KeyCodes KEY_LEFT{VK_LEFT, 0x4B, 0, ENHANCED_KEY};
inline constexpr KeyCodes KEY_HOME{VK_HOME, 0x47, 0, ENHANCED_KEY};
inline constexpr KeyCodes KEY_END{VK_END, 0x4F, 0, ENHANCED_KEY};
inline constexpr KeyCodes KEY_INSERT{VK_INSERT, 0x52, 0, ENHANCED_KEY};
inline constexpr KeyCodes KEY_DELETE{VK_DELETE, 0x53, 0, ENHANCED_KEY};
inline constexpr KeyCodes KEY_PAGE_UP{VK_PRIOR, 0x49, 0, ENHANCED_KEY};
inline constexpr KeyCodes KEY_PAGE_DOWN{VK_NEXT, 0x51, 0, ENHANCED_KEY};

// Function keys.
inline constexpr KeyCodes KEY_F1{VK_F1, 0x3B, 0, 0};
inline constexpr KeyCodes KEY_F2{VK_F1 + 1, 0x3C, 0, 0};
inline constexpr KeyCodes KEY_F3{VK_F1 + 2, 0x3D, 0, 0};
inline constexpr KeyCodes KEY_F4{VK_F1 + 3, 0x3E, 0, 0};
inline constexpr KeyCodes KEY_F5{VK_F1 + 4, 0x3F, 0, 0};
inline constexpr KeyCodes KEY_F6{VK_F1 + 5, 0x40, 0, 0};
inline constexpr KeyCodes KEY_F7{VK_F1 + 6, 0x41, 0, 0};
inline constexpr KeyCodes KEY_F8{VK_F1 + 7, 0x42, 0, 0};
inline constexpr KeyCodes KEY_F9{VK_F1 + 8, 0x43, 0, 0};
inline constexpr KeyCodes KEY_F10{VK_F1 + 9, 0x44, 0, 0};
inline constexpr KeyCodes KEY_F11{VK_F1 + 10, 0x57, 0, 0};
inline constexpr KeyCodes KEY_F12{VK_F12, 0x58, 0, 0};

// The numeric keypad with Num Lock on, its operators, and its keys with Num Lock off (not enhanced).
inline constexpr KeyCodes KEY_KEYPAD_0{VK_NUMPAD0, 0x52, '0', 0};
inline constexpr KeyCodes KEY_KEYPAD_1{VK_NUMPAD0 + 1, 0x4F, '1', 0};
inline constexpr KeyCodes KEY_KEYPAD_2{VK_NUMPAD0 + 2, 0x50, '2', 0};
inline constexpr KeyCodes KEY_KEYPAD_3{VK_NUMPAD0 + 3, 0x51, '3', 0};
inline constexpr KeyCodes KEY_KEYPAD_4{VK_NUMPAD0 + 4, 0x4B, '4', 0};
inline constexpr KeyCodes KEY_KEYPAD_5{VK_NUMPAD0 + 5, 0x4C, '5', 0};
inline constexpr KeyCodes KEY_KEYPAD_6{VK_NUMPAD0 + 6, 0x4D, '6', 0};
inline constexpr KeyCodes KEY_KEYPAD_7{VK_NUMPAD0 + 7, 0x47, '7', 0};
inline constexpr KeyCodes KEY_KEYPAD_8{VK_NUMPAD0 + 8, 0x48, '8', 0};
inline constexpr KeyCodes KEY_KEYPAD_9{VK_NUMPAD9, 0x49, '9', 0};
inline constexpr KeyCodes KEY_KEYPAD_DECIMAL{VK_DECIMAL, 0x53, '.', 0};
inline constexpr KeyCodes KEY_KEYPAD_DIVIDE{VK_DIVIDE, 0x35, '/', ENHANCED_KEY};
inline constexpr KeyCodes KEY_KEYPAD_MULTIPLY{VK_MULTIPLY, 0x37, '*', 0};
inline constexpr KeyCodes KEY_KEYPAD_SUBTRACT{VK_SUBTRACT, 0x4A, '-', 0};
inline constexpr KeyCodes KEY_KEYPAD_ADD{VK_ADD, 0x4E, '+', 0};
inline constexpr KeyCodes KEY_KEYPAD_ENTER{VK_RETURN, 0x1C, 13, ENHANCED_KEY};
inline constexpr KeyCodes KEY_KEYPAD_CLEAR{VK_CLEAR, 0x4C, 0, 0};
inline constexpr KeyCodes KEY_KEYPAD_HOME{VK_HOME, 0x47, 0, 0};
inline constexpr KeyCodes KEY_KEYPAD_UP{VK_UP, 0x48, 0, 0};
inline constexpr KeyCodes KEY_KEYPAD_PAGE_UP{VK_PRIOR, 0x49, 0, 0};
inline constexpr KeyCodes KEY_KEYPAD_LEFT{VK_LEFT, 0x4B, 0, 0};
inline constexpr KeyCodes KEY_KEYPAD_RIGHT{VK_RIGHT, 0x4D, 0, 0};
inline constexpr KeyCodes KEY_KEYPAD_END{VK_END, 0x4F, 0, 0};
inline constexpr KeyCodes KEY_KEYPAD_DOWN{VK_DOWN, 0x50, 0, 0};
inline constexpr KeyCodes KEY_KEYPAD_PAGE_DOWN{VK_NEXT, 0x51, 0, 0};
inline constexpr KeyCodes KEY_KEYPAD_INSERT{VK_INSERT, 0x52, 0, 0};
inline constexpr KeyCodes KEY_KEYPAD_DELETE{VK_DELETE, 0x53, 0, 0};

// The key behind each control byte 00-1F, as a US keyboard gives it with Ctrl held.
inline constexpr KeyCodes ControlKeyTable[32] = {
    {0x32, 0x03, 0x00, LEFT_CTRL_PRESSED | SHIFT_PRESSED},  // Ctrl+@
    {'A', 0x1E, 0x01, LEFT_CTRL_PRESSED},
    {'B', 0x30, 0x02, LEFT_CTRL_PRESSED},
    {'C', 0x2E, 0x03, LEFT_CTRL_PRESSED},
    {'D', 0x20, 0x04, LEFT_CTRL_PRESSED},
    {'E', 0x12, 0x05, LEFT_CTRL_PRESSED},
    {'F', 0x21, 0x06, LEFT_CTRL_PRESSED},
    {'G', 0x22, 0x07, LEFT_CTRL_PRESSED},
    KEY_BACKSPACE,  // 08, the Backspace of some terminals
    KEY_TAB,
    {'J', 0x24, 0x0A, LEFT_CTRL_PRESSED},
    {'K', 0x25, 0x0B, LEFT_CTRL_PRESSED},
    {'L', 0x26, 0x0C, LEFT_CTRL_PRESSED},
    KEY_ENTER,
    {'N', 0x31, 0x0E, LEFT_CTRL_PRESSED},
    {'O', 0x18, 0x0F, LEFT_CTRL_PRESSED},
    {'P', 0x19, 0x10, LEFT_CTRL_PRESSED},
    {'Q', 0x10, 0x11, LEFT_CTRL_PRESSED},
    {'R', 0x13, 0x12, LEFT_CTRL_PRESSED},
    {'S', 0x1F, 0x13, LEFT_CTRL_PRESSED},
    {'T', 0x14, 0x14, LEFT_CTRL_PRESSED},
    {'U', 0x16, 0x15, LEFT_CTRL_PRESSED},
    {'V', 0x2F, 0x16, LEFT_CTRL_PRESSED},
    {'W', 0x11, 0x17, LEFT_CTRL_PRESSED},
    {'X', 0x2D, 0x18, LEFT_CTRL_PRESSED},
    {'Y', 0x15, 0x19, LEFT_CTRL_PRESSED},
    {'Z', 0x2C, 0x1A, LEFT_CTRL_PRESSED},
    KEY_ESCAPE,
    {0xDC, 0x2B, 0x1C, LEFT_CTRL_PRESSED},                  // Ctrl+Backslash
    {0xDD, 0x1B, 0x1D, LEFT_CTRL_PRESSED},                  // Ctrl+]
    {0x36, 0x07, 0x1E, LEFT_CTRL_PRESSED | SHIFT_PRESSED},  // Ctrl+^
    {0xBD, 0x0C, 0x1F, LEFT_CTRL_PRESSED | SHIFT_PRESSED},  // Ctrl+_
};

}  // namespace platform
