// The US keyboard layout as data: the character each virtual key gives, and the key that types each character.
#pragma once

#include <cstdint>

namespace platform {

struct LayoutKey {
    uint8_t ch;            // the character the key types
    uint16_t virtual_key;  // its virtual-key code
    uint16_t scan_code;    // its set-1 scan code
    bool shift;            // Shift is needed for the character
};

// The US-layout key that types a printable ASCII character (32 to 126), or nullptr for any other byte.
const LayoutKey* us_layout_key(uint8_t ch);

// The character the same key types with Shift (a for a gives A, 1 gives !), or ch itself when there is none.
uint8_t us_layout_shifted(uint8_t ch);

}  // namespace platform
