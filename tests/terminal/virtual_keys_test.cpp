// Checks the US keyboard layout tables: a virtual key's own character and the key behind each character.
#include "platform/virtual_keys.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

using namespace platform;

// Expected values are literals, so an error shared by both layout tables still shows here. A
// letter key gives its upper case form, and two keys may give one character: '0' comes from the
// digit row and from VK_NUMPAD0.
TEST(VirtualKeys, OwnCharacterOfKeys) {
    struct Row {
        // Sixteen bits wide so that rows can hold 0x100 and 0xFFFF: codes past one byte must give
        // 0, not the character of their low byte.
        uint16_t virtual_key;
        uint16_t ch;
    };
    // clang-format off
    const Row rows[] = {
        {'A', 'A'},        {'Z', 'Z'},         {'0', '0'},          {'9', '9'},          {VK_BACK, 8},
        {VK_TAB, 9},       {VK_RETURN, 13},    {VK_ESCAPE, 27},     {VK_SPACE, ' '},     {VK_NUMPAD0, '0'},
        {VK_NUMPAD9, '9'}, {VK_MULTIPLY, '*'}, {VK_ADD, '+'},       {VK_SUBTRACT, '-'},  {VK_DECIMAL, '.'},
        {VK_DIVIDE, '/'},  {0xBA, ';'},        {0xBB, '='},         {0xBC, ','},         {0xBD, '-'},
        {0xBE, '.'},       {0xBF, '/'},        {0xC0, '`'},         {0xDB, '['},         {0xDC, '\\'},
        {0xDD, ']'},       {0xDE, '\''},
        // keys without a character
        {0, 0},            {VK_SHIFT, 0},       {VK_CONTROL, 0},     {VK_MENU, 0},
        {VK_CLEAR, 0},     {VK_LEFT, 0},       {VK_DELETE, 0},      {VK_F1, 0},          {VK_F12, 0},
        {0x5B, 0},         {0xFF, 0},          {0x100, 0},          {0xFFFF, 0},
    };
    // clang-format on
    for (const Row& row : rows) {
        EXPECT_EQ(map_virtual_key_to_char(row.virtual_key), row.ch) << "vk " << row.virtual_key;
    }
}

// The two tables describe the same keyboard: the key behind a character gives, unshifted, that character (upper
// case for a letter), and with Shift the shifted form of its unshifted character.
TEST(VirtualKeys, LayoutAgreesWithOwnCharacters) {
    for (int c = 0x20; c <= 0x7E; ++c) {
        const LayoutKey* key = virtual_keys_layout_key(static_cast<uint8_t>(c));
        // Stops the test on null, since key is dereferenced below.
        ASSERT_NE(key, nullptr) << c;
        EXPECT_EQ(key->ascii_char, c);
        uint16_t own = map_virtual_key_to_char(key->virtual_key_code);
        ASSERT_NE(own, 0) << "char " << static_cast<char>(c);
        // Letter keys report upper case, so 32 is added to reach the unshifted form: for 'a' and
        // 'A' alike, own is 65 and unshifted 97. For '@', own is already '2' and stays so.
        uint8_t unshifted = (own >= 'A' && own <= 'Z') ? static_cast<uint8_t>(own + 32) : static_cast<uint8_t>(own);
        if (key->shift) {
            EXPECT_EQ(virtual_keys_layout_shifted(unshifted), c) << "char " << static_cast<char>(c);
            // A shifted character must sit on the same physical key as its unshifted one, as '@'
            // does with '2'.
            EXPECT_EQ(virtual_keys_layout_key(unshifted)->virtual_scan_code, key->virtual_scan_code)
                << "char " << static_cast<char>(c);
        } else {
            EXPECT_EQ(unshifted, c) << "char " << static_cast<char>(c);
        }
    }
    // The neighbours of the loop's range, on either side, have no key.
    EXPECT_EQ(virtual_keys_layout_key(0x1F), nullptr);
    EXPECT_EQ(virtual_keys_layout_key(0x7F), nullptr);
    EXPECT_EQ(virtual_keys_layout_shifted('a'), 'A');
    EXPECT_EQ(virtual_keys_layout_shifted('2'), '@');
    EXPECT_EQ(virtual_keys_layout_shifted('\''), '"');
    // A character that is already shifted comes back unchanged.
    EXPECT_EQ(virtual_keys_layout_shifted('A'), 'A');
}

// The layout test only compares scan codes with each other, so a pair sharing one wrong code would
// pass there; these rows pin the actual numbers for unshifted characters.
TEST(VirtualKeys, ScanCodesOfLayoutKeys) {
    struct Row {
        uint8_t ch;
        uint16_t scan;
    };
    // clang-format off
    const Row rows[] = {
        {'`', 0x29}, {'1', 0x02}, {'0', 0x0B}, {'-', 0x0C}, {'=', 0x0D}, {'q', 0x10}, {'p', 0x19}, {'[', 0x1A},
        {']', 0x1B}, {'a', 0x1E}, {'l', 0x26}, {';', 0x27}, {'\'', 0x28}, {'\\', 0x2B}, {'z', 0x2C}, {'m', 0x32},
        {',', 0x33}, {'.', 0x34}, {'/', 0x35}, {' ', 0x39},
    };
    // clang-format on
    for (const Row& row : rows) {
        EXPECT_EQ(virtual_keys_layout_key(row.ch)->virtual_scan_code, row.scan) << "char " << row.ch;
    }
}

}  // namespace
