// The US keyboard layout as data: a virtual key's own character and the key behind each printable character.
#include "platform/virtual_keys.h"

#include <array>
#include <iterator>

#include "platform/platform.h"

namespace platform {

namespace {

struct VirtualKeyChar {
    uint16_t virtual_key_code;
    uint8_t ascii_char;
};

// The character each key gives alone, unshifted (upper-case for letters), as the US layout defines it.
// clang-format off
constexpr VirtualKeyChar VirtualKeyCharTable[] = {
    {VK_BACK, 8},   {VK_TAB, 9},    {VK_RETURN, 13}, {VK_ESCAPE, 27}, {VK_SPACE, ' '},
    {0x30, '0'},    {0x31, '1'},    {0x32, '2'},     {0x33, '3'},     {0x34, '4'},
    {0x35, '5'},    {0x36, '6'},    {0x37, '7'},     {0x38, '8'},     {0x39, '9'},
    {0x41, 'A'},    {0x42, 'B'},    {0x43, 'C'},     {0x44, 'D'},     {0x45, 'E'},
    {0x46, 'F'},    {0x47, 'G'},    {0x48, 'H'},     {0x49, 'I'},     {0x4A, 'J'},
    {0x4B, 'K'},    {0x4C, 'L'},    {0x4D, 'M'},     {0x4E, 'N'},     {0x4F, 'O'},
    {0x50, 'P'},    {0x51, 'Q'},    {0x52, 'R'},     {0x53, 'S'},     {0x54, 'T'},
    {0x55, 'U'},    {0x56, 'V'},    {0x57, 'W'},     {0x58, 'X'},     {0x59, 'Y'},
    {0x5A, 'Z'},
    {0x60, '0'},    {0x61, '1'},    {0x62, '2'},     {0x63, '3'},     {0x64, '4'},  // VK_NUMPAD0..
    {0x65, '5'},    {0x66, '6'},    {0x67, '7'},     {0x68, '8'},     {0x69, '9'},  // ..VK_NUMPAD9
    {VK_MULTIPLY, '*'}, {VK_ADD, '+'}, {VK_SUBTRACT, '-'}, {VK_DECIMAL, '.'}, {VK_DIVIDE, '/'},
    {0xBA, ';'},    // VK_OEM_1
    {0xBB, '='},    // VK_OEM_PLUS
    {0xBC, ','},    // VK_OEM_COMMA
    {0xBD, '-'},    // VK_OEM_MINUS
    {0xBE, '.'},    // VK_OEM_PERIOD
    {0xBF, '/'},    // VK_OEM_2
    {0xC0, '`'},    // VK_OEM_3
    {0xDB, '['},    // VK_OEM_4
    {0xDC, '\\'},   // VK_OEM_5
    {0xDD, ']'},    // VK_OEM_6
    {0xDE, '\''},   // VK_OEM_7
    {0xE2, '\\'},   // VK_OEM_102, the extra key of 102-key keyboards
};
// clang-format on

// The virtual-key rows spread over all 256 codes, 0 where a key gives no character.
constexpr std::array<uint8_t, 256> make_char_by_virtual_key() {
    std::array<uint8_t, 256> chars{};
    for (const VirtualKeyChar& row : VirtualKeyCharTable) chars[row.virtual_key_code] = row.ascii_char;
    return chars;
}

constexpr std::array<uint8_t, 256> CharByVirtualKeyTable = make_char_by_virtual_key();

// The key that types each printable ASCII character on a US keyboard, in character order from space to tilde.
constexpr LayoutKey UsLayoutTable[] = {
    {' ', VK_SPACE, 0x39, false}, {'!', 0x31, 0x02, true},  {'"', 0xDE, 0x28, true},  {'#', 0x33, 0x04, true},
    {'$', 0x34, 0x05, true},      {'%', 0x35, 0x06, true},  {'&', 0x37, 0x08, true},  {'\'', 0xDE, 0x28, false},
    {'(', 0x39, 0x0A, true},      {')', 0x30, 0x0B, true},  {'*', 0x38, 0x09, true},  {'+', 0xBB, 0x0D, true},
    {',', 0xBC, 0x33, false},     {'-', 0xBD, 0x0C, false}, {'.', 0xBE, 0x34, false}, {'/', 0xBF, 0x35, false},
    {'0', 0x30, 0x0B, false},     {'1', 0x31, 0x02, false}, {'2', 0x32, 0x03, false}, {'3', 0x33, 0x04, false},
    {'4', 0x34, 0x05, false},     {'5', 0x35, 0x06, false}, {'6', 0x36, 0x07, false}, {'7', 0x37, 0x08, false},
    {'8', 0x38, 0x09, false},     {'9', 0x39, 0x0A, false}, {':', 0xBA, 0x27, true},  {';', 0xBA, 0x27, false},
    {'<', 0xBC, 0x33, true},      {'=', 0xBB, 0x0D, false}, {'>', 0xBE, 0x34, true},  {'?', 0xBF, 0x35, true},
    {'@', 0x32, 0x03, true},      {'A', 0x41, 0x1E, true},  {'B', 0x42, 0x30, true},  {'C', 0x43, 0x2E, true},
    {'D', 0x44, 0x20, true},      {'E', 0x45, 0x12, true},  {'F', 0x46, 0x21, true},  {'G', 0x47, 0x22, true},
    {'H', 0x48, 0x23, true},      {'I', 0x49, 0x17, true},  {'J', 0x4A, 0x24, true},  {'K', 0x4B, 0x25, true},
    {'L', 0x4C, 0x26, true},      {'M', 0x4D, 0x32, true},  {'N', 0x4E, 0x31, true},  {'O', 0x4F, 0x18, true},
    {'P', 0x50, 0x19, true},      {'Q', 0x51, 0x10, true},  {'R', 0x52, 0x13, true},  {'S', 0x53, 0x1F, true},
    {'T', 0x54, 0x14, true},      {'U', 0x55, 0x16, true},  {'V', 0x56, 0x2F, true},  {'W', 0x57, 0x11, true},
    {'X', 0x58, 0x2D, true},      {'Y', 0x59, 0x15, true},  {'Z', 0x5A, 0x2C, true},  {'[', 0xDB, 0x1A, false},
    {'\\', 0xDC, 0x2B, false},    {']', 0xDD, 0x1B, false}, {'^', 0x36, 0x07, true},  {'_', 0xBD, 0x0C, true},
    {'`', 0xC0, 0x29, false},     {'a', 0x41, 0x1E, false}, {'b', 0x42, 0x30, false}, {'c', 0x43, 0x2E, false},
    {'d', 0x44, 0x20, false},     {'e', 0x45, 0x12, false}, {'f', 0x46, 0x21, false}, {'g', 0x47, 0x22, false},
    {'h', 0x48, 0x23, false},     {'i', 0x49, 0x17, false}, {'j', 0x4A, 0x24, false}, {'k', 0x4B, 0x25, false},
    {'l', 0x4C, 0x26, false},     {'m', 0x4D, 0x32, false}, {'n', 0x4E, 0x31, false}, {'o', 0x4F, 0x18, false},
    {'p', 0x50, 0x19, false},     {'q', 0x51, 0x10, false}, {'r', 0x52, 0x13, false}, {'s', 0x53, 0x1F, false},
    {'t', 0x54, 0x14, false},     {'u', 0x55, 0x16, false}, {'v', 0x56, 0x2F, false}, {'w', 0x57, 0x11, false},
    {'x', 0x58, 0x2D, false},     {'y', 0x59, 0x15, false}, {'z', 0x5A, 0x2C, false}, {'{', 0xDB, 0x1A, true},
    {'|', 0xDC, 0x2B, true},      {'}', 0xDD, 0x1B, true},  {'~', 0xC0, 0x29, true},
};

// Row i of the layout must hold character 32 + i, so that a character indexes its row.
constexpr bool layout_is_in_order() {
    for (size_t i = 0; i < std::size(UsLayoutTable); ++i) {
        if (UsLayoutTable[i].ascii_char != 32 + i) return false;
    }
    return std::size(UsLayoutTable) == 95;
}
static_assert(layout_is_in_order(), "the US layout rows must run from space to tilde");

}  // namespace

// The key's own character by MAPVK_VK_TO_CHAR rules for the US layout.
uint16_t map_virtual_key_to_char(uint16_t virtual_key) {
    return virtual_key < CharByVirtualKeyTable.size() ? CharByVirtualKeyTable[virtual_key] : 0;
}

const LayoutKey* virtual_keys_layout_key(uint8_t ch) {
    if (ch < 0x20 || ch > 0x7E) return nullptr;
    return &UsLayoutTable[ch - 0x20];
}

// The shifted character is the one whose row names the same key with Shift.
uint8_t virtual_keys_layout_shifted(uint8_t ch) {
    const LayoutKey* key = virtual_keys_layout_key(ch);
    if (key == nullptr || key->shift) return ch;
    for (const LayoutKey& row : UsLayoutTable) {
        if (row.virtual_key_code == key->virtual_key_code && row.shift) return row.ascii_char;
    }
    return ch;
}

}  // namespace platform
