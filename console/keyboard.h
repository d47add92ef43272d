// The keyboard reader: console key events become key codes in a ring that outlives each line, Alt with keypad
// digits composes a character, and console control events (window closed, logoff, shutdown) append the close code.
#pragma once

#include <cstdint>

#include "console/text.h"

// Key codes without a character have the form n * 256 + 255.
constexpr int KEY_CODE_HOME = 0x47FF;
constexpr int KEY_CODE_UP = 0x48FF;
constexpr int KEY_CODE_PAGE_UP = 0x49FF;
constexpr int KEY_CODE_LEFT = 0x4BFF;
constexpr int KEY_CODE_RIGHT = 0x4DFF;
constexpr int KEY_CODE_END = 0x4FFF;
constexpr int KEY_CODE_DOWN = 0x50FF;
constexpr int KEY_CODE_PAGE_DOWN = 0x51FF;
constexpr int KEY_CODE_INSERT = 0x52FF;
constexpr int KEY_CODE_DELETE = 0x53FF;
constexpr int KEY_CODE_CLOSE = 0x6BFF;  // Alt+F4; appended when the console is closed

bool key_waiting();
// The oldest waiting key code, taken off the ring; -1 when none waits.
int take_key_code();
Text take_key();
void poll_keyboard();
// The key code of a key press, or -1 for none.
int translate_key(uint8_t ch, uint16_t scan_code, uint16_t virtual_key, uint32_t control_key_state);
bool on_console_control(uint32_t event);
