// Tests of the keyboard reader: key translation, Alt with keypad digits, the key ring and the console control handler.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "platform/memory/memory_console.h"
#include "platform/platform.h"

namespace {

using platform::ENHANCED_KEY;
using platform::LEFT_ALT_PRESSED;
using platform::LEFT_CTRL_PRESSED;
using platform::NUMLOCK_ON;
using platform::RIGHT_ALT_PRESSED;
using platform::RIGHT_CTRL_PRESSED;
using platform::SHIFT_PRESSED;

// Two things share this value: translate_key's answer for a press that gives no code, and what
// take_key_code gives when nothing waits. It cannot meet a real code, since those start at 0.
constexpr int NONE = -1;
constexpr uint32_t ALT = LEFT_ALT_PRESSED;
constexpr uint32_t CTRL = LEFT_CTRL_PRESSED;
constexpr uint32_t SHIFT = SHIFT_PRESSED;

// The scan code and virtual key of each numeric keypad digit.
constexpr uint16_t KEYPAD_SCAN_CODES[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};

// The parameters come as character, virtual key, scan code, while the record holds virtual key,
// scan code, character. The initializer is positional and several of the fields are plain
// integers, so a swapped pair could compile and merely describe another key.
platform::InputRecord key_record(bool down, uint8_t ch, uint16_t vk, uint16_t sc, uint32_t state, uint16_t repeat = 1) {
    return platform::InputRecord{platform::InputEventType::Key, {down, repeat, vk, sc, ch, state}};
}

// Puts the record at the back of the in-memory console's input queue without touching the reader.
// It becomes a key code only when a later key_waiting, take_key, take_key_code or poll_keyboard
// looks at the queue.
void queue_record(const platform::InputRecord& record) { memory_console::state().input.push_back(record); }

// The repeat count matters only to the test that passes 0 or 5; everywhere else a press counts
// once.
void queue_press(uint8_t ch, uint16_t vk, uint16_t sc, uint32_t state, uint16_t repeat = 1) {
    queue_record(key_record(true, ch, vk, sc, state, repeat));
}

void queue_release(uint8_t ch, uint16_t vk, uint16_t sc, uint32_t state) {
    queue_record(key_record(false, ch, vk, sc, state));
}

// A code that has no key of its own behind it: a character on a scan code beyond the key table.
void queue_character(uint8_t ch) { queue_press(ch, 0, 100, 0); }

// Holds left Alt, types the digits on the numeric keypad (Num Lock on), and lets Alt go.
void queue_alt_composition(const std::string& digits) {
    // Alt alone, apart from the Num Lock state, has to be held for a keypad digit to compose; Ctrl
    // or Shift in the state would stop it.
    uint32_t held = ALT | NUMLOCK_ON;
    queue_press(0, platform::VK_MENU, 56, held);
    for (char digit : digits) {
        // The digit picks both the virtual key and the scan code: '6' gives d = 6, virtual key
        // 0x66 and scan code 77. Only '0' to '9' may appear in the string, because d also indexes
        // the ten scan codes.
        int d = digit - '0';
        uint16_t vk = static_cast<uint16_t>(platform::VK_NUMPAD0 + d);
        // The character is 0, so the press has no code of its own and can only add to the
        // composition. A press with a code would drop what has been composed so far.
        queue_press(0, vk, KEYPAD_SCAN_CODES[d], held);
        queue_release(0, vk, KEYPAD_SCAN_CODES[d], held);
    }
    // The state no longer includes Alt, as it has just gone up. This release is what makes the
    // reader append the composed code.
    queue_release(0, platform::VK_MENU, 56, NUMLOCK_ON);
}

// Every code waiting, oldest first, decoded from the bytes take_key gives.
std::vector<int> take_all_keys() {
    std::vector<int> codes;
    // An empty text means nothing waits. Code 0 does not stop the loop, because it arrives as a
    // text of one zero byte, which is not empty.
    for (Text key = take_key(); !key.empty(); key = take_key()) {
        auto first = static_cast<uint8_t>(key[0]);
        // The length separates the forms, not the first byte: character 255 is one byte of 255,
        // and an extended code is two bytes that also begin with 255.
        if (key.size() == 1) {
            codes.push_back(first);
        } else {
            EXPECT_EQ(key.size(), 2u);
            EXPECT_EQ(first, 255);
            // Rebuilds the number the KEY_CODE constants use, with the second byte as the high
            // part. Home arrives as 0xFF 0x47 and becomes 0x47 * 256 + 255 = 0x47FF.
            codes.push_back(static_cast<uint8_t>(key[1]) * 256 + 255);
        }
    }
    return codes;
}

class KeyboardTest : public ::testing::Test {
protected:
    // Both resets are needed, as the console and the reader keep their state in globals that
    // outlive a test. Codes left in the ring, a half-typed composition or an already installed
    // control handler would otherwise carry over into the next test.
    void SetUp() override {
        memory_console::reset(80, 25, 0, 24);
        keyboard_reset_state();
    }
};

// --- translate_key ----------------------------------------------------------------------------------------------

struct TranslateCase {
    // Printed when a row fails, since the generated test names do not carry it.
    const char* name;
    // The character the console reports with the press, 0 when it reports none.
    uint8_t ch;
    uint16_t scan_code;
    uint16_t virtual_key;
    uint32_t state;
    // A plain character code up to 255, an extended code with 0xFF as its low byte, or NONE.
    int expected;
};

// Each row follows translate_key's order: character, scan code, virtual key, state. The queue
// helpers above take the virtual key before the scan code, so values copied between a row and a
// queue_press call must be swapped. Scan codes appear in hexadecimal in some rows and in decimal
// in others.
const TranslateCase TRANSLATE_CASES[] = {
    // Keys that give a character give it, whatever their table row holds.
    {"letter", 'a', 0x1E, 'A', 0, 'a'},
    {"letter with Caps Lock", 'A', 0x1E, 'A', platform::CAPSLOCK_ON, 'A'},
    {"Shift letter", 'A', 0x1E, 'A', SHIFT, 'A'},
    {"Shift digit", '!', 0x02, '1', SHIFT, '!'},
    {"Enter", 13, 0x1C, platform::VK_RETURN, 0, 13},
    {"Backspace", 8, 0x0E, platform::VK_BACK, 0, 8},
    {"Tab", 9, 0x0F, platform::VK_TAB, 0, 9},
    {"Escape", 27, 0x01, platform::VK_ESCAPE, 0, 27},
    {"Space", ' ', 0x39, platform::VK_SPACE, 0, ' '},
    {"Alt Space has no extended entry", ' ', 0x39, platform::VK_SPACE, ALT, ' '},
    // Control characters the console makes with Ctrl pass through.
    {"Ctrl+H", 8, 0x23, 'H', CTRL, 8},
    {"Ctrl+I", 9, 0x17, 'I', CTRL, 9},
    {"Ctrl+J", 10, 0x24, 'J', RIGHT_CTRL_PRESSED, 10},
    {"Ctrl+M", 13, 0x32, 'M', CTRL, 13},
    {"Ctrl+Backspace", 127, 0x0E, platform::VK_BACK, CTRL, 127},
    // Alt with a letter: the extended entry wins when the character is the key's own in either case.
    {"Alt+a", 'a', 0x1E, 'A', ALT, 0x1EFF},
    {"Alt+A", 'A', 0x1E, 'A', RIGHT_ALT_PRESSED, 0x1EFF},
    {"Alt+Ctrl+A takes the Alt column", 'a', 0x1E, 'A', ALT | CTRL, 0x1EFF},
    {"Alt+Enter", 13, 0x1C, platform::VK_RETURN, ALT, 0x1CFF},
    {"Alt+slash", '/', 0x35, 0xBF, ALT, 0x35FF},
    {"Alt Gr character", '@', 0x10, 'Q', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED, '@'},
    {"Alt with a character of another key", 0xE9, 0x12, 'E', ALT, 0xE9},
    // Function keys.
    {"F11", 0, 87, 0x7A, 0, 0x85FF},
    {"Shift+F11", 0, 87, 0x7A, SHIFT, 0x87FF},
    {"Ctrl+F11", 0, 87, 0x7A, CTRL, 0x89FF},
    {"Alt+F11", 0, 87, 0x7A, ALT, 0x8BFF},
    {"F12", 0, 88, platform::VK_F12, 0, 0x86FF},
    {"Shift+F12", 0, 88, platform::VK_F12, SHIFT, 0x88FF},
    {"Ctrl+F12", 0, 88, platform::VK_F12, CTRL, 0x8AFF},
    {"Alt+F12", 0, 88, platform::VK_F12, ALT, 0x8CFF},
    {"Alt+F4 is the close code", 0, 62, 0x73, ALT, KEY_CODE_CLOSE},
    // Grey cursor keys, flagged as enhanced.
    {"grey Home", 0, 71, platform::VK_HOME, ENHANCED_KEY, KEY_CODE_HOME},
    {"Shift+grey Home is Home", 0, 71, platform::VK_HOME, ENHANCED_KEY | SHIFT, KEY_CODE_HOME},
    {"Ctrl+grey Home", 0, 71, platform::VK_HOME, ENHANCED_KEY | CTRL, 0x77FF},
    {"Alt+grey Home", 0, 71, platform::VK_HOME, ENHANCED_KEY | ALT, 0x97FF},
    {"grey Up", 0, 72, platform::VK_UP, ENHANCED_KEY, KEY_CODE_UP},
    {"grey PgUp", 0, 73, platform::VK_PRIOR, ENHANCED_KEY, KEY_CODE_PAGE_UP},
    {"Shift+grey Left is Left", 0, 75, platform::VK_LEFT, ENHANCED_KEY | SHIFT, KEY_CODE_LEFT},
    {"Ctrl+grey Left", 0, 75, platform::VK_LEFT, ENHANCED_KEY | CTRL, 0x73FF},
    {"grey Right", 0, 77, platform::VK_RIGHT, ENHANCED_KEY, KEY_CODE_RIGHT},
    {"Alt+grey Right", 0, 77, platform::VK_RIGHT, ENHANCED_KEY | ALT, 0x9DFF},
    {"grey End", 0, 79, platform::VK_END, ENHANCED_KEY, KEY_CODE_END},
    {"grey Down", 0, 80, platform::VK_DOWN, ENHANCED_KEY, KEY_CODE_DOWN},
    {"Alt+grey Down", 0, 80, platform::VK_DOWN, ENHANCED_KEY | ALT, 0xA0FF},
    {"grey PgDn", 0, 81, platform::VK_NEXT, ENHANCED_KEY, KEY_CODE_PAGE_DOWN},
    {"grey Insert", 0, 82, platform::VK_INSERT, ENHANCED_KEY, KEY_CODE_INSERT},
    {"grey Delete", 0, 83, platform::VK_DELETE, ENHANCED_KEY, KEY_CODE_DELETE},
    {"Shift+grey Delete is Delete", 0, 83, platform::VK_DELETE, ENHANCED_KEY | SHIFT, KEY_CODE_DELETE},
    {"Ctrl+grey Delete", 0, 83, platform::VK_DELETE, ENHANCED_KEY | CTRL, 0x93FF},
    {"Alt+grey Delete", 0, 83, platform::VK_DELETE, ENHANCED_KEY | ALT, 0xA3FF},
    {"enhanced key without a row", 0, 0x1D, platform::VK_CONTROL, ENHANCED_KEY, NONE},
    // Keypad Enter and slash: their own entries when the console gives no character, else the character.
    {"keypad Enter without character", 0, 28, platform::VK_RETURN, ENHANCED_KEY, 13},
    {"Ctrl+keypad Enter without character", 0, 28, platform::VK_RETURN, ENHANCED_KEY | CTRL, 10},
    {"Alt+keypad Enter without character", 0, 28, platform::VK_RETURN, ENHANCED_KEY | ALT, 0xA6FF},
    {"keypad Enter", 13, 28, platform::VK_RETURN, ENHANCED_KEY, 13},
    {"keypad slash without character", 0, 53, platform::VK_DIVIDE, ENHANCED_KEY, '/'},
    {"Shift+keypad slash without character", 0, 53, platform::VK_DIVIDE, ENHANCED_KEY | SHIFT, '?'},
    {"Ctrl+keypad slash without character", 0, 53, platform::VK_DIVIDE, ENHANCED_KEY | CTRL, 0x95FF},
    {"Alt+keypad slash without character", 0, 53, platform::VK_DIVIDE, ENHANCED_KEY | ALT, 0xA4FF},
    {"keypad slash", '/', 53, platform::VK_DIVIDE, ENHANCED_KEY, '/'},
    // Numeric keypad with Num Lock off gives the editor's codes; with Num Lock on, digits.
    {"keypad Home", 0, 71, platform::VK_HOME, 0, KEY_CODE_HOME},
    {"keypad Up", 0, 72, platform::VK_UP, 0, KEY_CODE_UP},
    {"keypad Left", 0, 75, platform::VK_LEFT, 0, KEY_CODE_LEFT},
    {"keypad 5 without Num Lock", 0, 76, platform::VK_CLEAR, 0, 0x4CFF},
    {"keypad Right", 0, 77, platform::VK_RIGHT, 0, KEY_CODE_RIGHT},
    {"keypad End", 0, 79, platform::VK_END, 0, KEY_CODE_END},
    {"keypad Down", 0, 80, platform::VK_DOWN, 0, KEY_CODE_DOWN},
    {"keypad Del", 0, 83, platform::VK_DELETE, 0, KEY_CODE_DELETE},
    {"Ctrl+keypad Home", 0, 71, platform::VK_HOME, CTRL, 0x77FF},
    {"Shift+keypad Home has no entry", 0, 71, platform::VK_HOME, SHIFT, NONE},
    {"keypad 7 with Num Lock", '7', 71, 0x67, NUMLOCK_ON, '7'},
    {"keypad full stop with Num Lock", '.', 83, platform::VK_DECIMAL, NUMLOCK_ON, '.'},
    {"Alt+keypad digit alone gives nothing", 0, 77, 0x66, ALT | NUMLOCK_ON, NONE},
    {"keypad minus", '-', 74, platform::VK_SUBTRACT, 0, '-'},
    // Keys without a character and without an entry.
    {"Shift key", 0, 42, platform::VK_SHIFT, SHIFT, NONE},
    {"Caps Lock", 0, 58, 0x14, 0, NONE},
    {"Alt key", 0, 56, platform::VK_MENU, ALT, NONE},
    // Scan codes beyond the table give the console's character only.
    {"beyond the table with character", 'x', 89, 0, 0, 'x'},
    {"beyond the table with Alt", 0xC4, 0x100, 'A', ALT, 0xC4},
    {"beyond the table without character", 0, 89, platform::VK_F12, 0, NONE},
};

// No reset is needed here: translate_key receives the whole press as arguments, and these tests
// queue no records.
class KeyboardTranslateTest : public ::testing::TestWithParam<TranslateCase> {};

TEST_P(KeyboardTranslateTest, GivesTheKeyCode) {
    const TranslateCase& c = GetParam();
    EXPECT_EQ(translate_key(c.ch, c.scan_code, c.virtual_key, c.state), c.expected) << c.name;
}

// Makes one test of each row, so a failing row does not hide those after it.
INSTANTIATE_TEST_SUITE_P(Keyboard, KeyboardTranslateTest, ::testing::ValuesIn(TRANSLATE_CASES));

// Each modifier has its own run of ten consecutive codes, so one offset j serves all four columns.
// For F4, j is 3: the scan code is 59 + 3 = 62, the plain code 0x3EFF and the Alt code 0x6BFF,
// which is also the close code that the table expects for Alt+F4.
TEST(KeyboardTranslate, FunctionKeysOneToTenInEveryColumn) {
    for (int j = 0; j < 10; ++j) {
        auto sc = static_cast<uint16_t>(59 + j);
        auto vk = static_cast<uint16_t>(platform::VK_F1 + j);
        SCOPED_TRACE("F" + std::to_string(j + 1));
        EXPECT_EQ(translate_key(0, sc, vk, 0), (0x3B + j) * 256 + 255);
        EXPECT_EQ(translate_key(0, sc, vk, SHIFT), (0x54 + j) * 256 + 255);
        EXPECT_EQ(translate_key(0, sc, vk, CTRL), (0x5E + j) * 256 + 255);
        EXPECT_EQ(translate_key(0, sc, vk, ALT), (0x68 + j) * 256 + 255);
    }
}

// Escape, the digit row, Backspace and Tab have extended codes with modifiers, none of which the editor acts on.
TEST(KeyboardTranslate, TopRowExtendedCodesAreNotEditorCodes) {
    struct TopKey {
        uint16_t scan_code;
        uint16_t virtual_key;
        uint8_t ch;
    };
    // Scan codes 1 to 15 in order, each with the character the key gives without modifiers. That
    // character is passed along with Alt too, which makes the extended code win over it.
    const TopKey keys[] = {{1, platform::VK_ESCAPE, 27},
                           {2, '1', '1'},
                           {3, '2', '2'},
                           {4, '3', '3'},
                           {5, '4', '4'},
                           {6, '5', '5'},
                           {7, '6', '6'},
                           {8, '7', '7'},
                           {9, '8', '8'},
                           {10, '9', '9'},
                           {11, '0', '0'},
                           {12, 0xBD, '-'},
                           {13, 0xBB, '='},
                           {14, platform::VK_BACK, 8},
                           {15, platform::VK_TAB, 9}};
    const int editor_codes[] = {KEY_CODE_HOME, KEY_CODE_UP,   KEY_CODE_LEFT,   KEY_CODE_RIGHT,
                                KEY_CODE_END,  KEY_CODE_DOWN, KEY_CODE_DELETE, KEY_CODE_CLOSE};
    // Accepts any extended code that is none of the editor codes listed, without fixing its exact
    // value.
    auto expect_extended = [&](int code) {
        EXPECT_EQ(code & 0xFF, 0xFF);
        // The low-byte check alone is not enough: character 255 passes it, and so does NONE,
        // because -1 & 0xFF is 0xFF. Requiring at least 256 rules out both.
        EXPECT_GE(code, 256);
        for (int editor_code : editor_codes) EXPECT_NE(code, editor_code);
    };
    for (const TopKey& key : keys) {
        SCOPED_TRACE("scan code " + std::to_string(key.scan_code));
        expect_extended(translate_key(key.ch, key.scan_code, key.virtual_key, ALT));
        EXPECT_EQ(translate_key(key.ch, key.scan_code, key.virtual_key, 0), key.ch);
    }
    // Ctrl+2, Ctrl+Tab and Shift+Tab give extended codes even though a character comes with the
    // press. Shift+2 below shows the contrast: there the character '@' is kept.
    expect_extended(translate_key('2', 3, '2', CTRL));
    expect_extended(translate_key(9, 15, platform::VK_TAB, CTRL));
    expect_extended(translate_key(9, 15, platform::VK_TAB, SHIFT));
    EXPECT_EQ(translate_key('@', 3, '2', SHIFT), '@');
}

// --- poll_keyboard: Alt with keypad digits -------------------------------------------------------------------------

struct CompositionCase {
    const char* digits;
    // Empty when the composition must append nothing, which differs from a list holding the code
    // 0.
    std::vector<int> expected;
};

// Repeats KeyboardTest's preparation because a test with parameters needs a fixture derived from
// TestWithParam.
class KeyboardCompositionTest : public ::testing::TestWithParam<CompositionCase> {
protected:
    void SetUp() override {
        memory_console::reset(80, 25, 0, 24);
        keyboard_reset_state();
    }
};

TEST_P(KeyboardCompositionTest, ReleasingAltAppendsTheComposedCode) {
    queue_alt_composition(GetParam().digits);
    EXPECT_EQ(take_all_keys(), GetParam().expected) << "digits " << GetParam().digits;
    // The digit presses, their releases and both Alt records must all be consumed, not only those
    // that led to the code.
    EXPECT_TRUE(memory_console::state().input.empty());
}

// The value is taken modulo 256, so 321 gives 321 - 256 = 65. Zero has two outcomes: "0" and "000"
// append nothing, while "256" and "512" wrap to 0 and do append the code 0. The remainder by
// itself therefore cannot tell whether there is something to append.
INSTANTIATE_TEST_SUITE_P(Keyboard, KeyboardCompositionTest,
                         ::testing::Values(CompositionCase{"65", {65}}, CompositionCase{"321", {65}},
                                           CompositionCase{"255", {255}}, CompositionCase{"8", {8}},
                                           CompositionCase{"0", {}}, CompositionCase{"000", {}},
                                           CompositionCase{"0065", {65}}, CompositionCase{"256", {0}},
                                           CompositionCase{"512", {0}},
                                           // 123456789012 mod 256 = 20, far past 32-bit arithmetic.
                                           CompositionCase{"123456789012", {static_cast<int>(123456789012ULL % 256)}},
                                           // 10^26 - 1 mod 256: 10^26 is a multiple of 2^26, so 255.
                                           CompositionCase{"99999999999999999999999999", {255}}));

// The two digits reach the reader in separate polls, so the 6 has to be remembered between them to
// make 65. No press of Alt itself is queued: the Alt bit in the digit's state is enough to start
// composing.
TEST_F(KeyboardTest, CompositionEndsOnPressWithoutCodeAndSurvivesAcrossPolls) {
    uint32_t held = ALT | NUMLOCK_ON;
    queue_press(0, 0x66, 77, held);  // keypad 6
    EXPECT_FALSE(key_waiting());
    queue_press(0, 0x65, 76, held);  // keypad 5, in a later poll
    EXPECT_FALSE(key_waiting());
    // A press of Shift (no code, not Alt alone) ends it before any release.
    queue_press(0, platform::VK_SHIFT, 42, held | SHIFT);
    EXPECT_EQ(take_all_keys(), std::vector<int>{65});
}

// If the 6 survived the press of b, letting Alt go would append code 6 after it.
TEST_F(KeyboardTest, PressWithCodeDropsTheComposition) {
    uint32_t held = ALT | NUMLOCK_ON;
    queue_press(0, 0x66, 77, held);
    queue_press('b', 'B', 0x30, NUMLOCK_ON);
    queue_release(0, platform::VK_MENU, 56, NUMLOCK_ON);
    EXPECT_EQ(take_all_keys(), std::vector<int>{'b'});
}

// Alt is released at the end, so a digit wrongly accepted with Ctrl or Shift held would show up as
// a code.
TEST_F(KeyboardTest, KeypadDigitWithCtrlOrShiftDoesNotCompose) {
    queue_press(0, 0x66, 77, ALT | CTRL | NUMLOCK_ON);
    queue_press(0, 0x65, 76, ALT | SHIFT | NUMLOCK_ON);
    queue_release(0, platform::VK_MENU, 56, NUMLOCK_ON);
    EXPECT_TRUE(take_all_keys().empty());
}

// --- poll_keyboard: records -------------------------------------------------------------------------------------

TEST_F(KeyboardTest, PressGivesOneCodeWhateverItsRepeatCountAndZeroIsDropped) {
    // A repeat count of 0 drops the press completely, and a count of 5 still yields a single code.
    queue_press('a', 'A', 0x1E, 0, 0);
    queue_press('b', 'B', 0x30, 0, 1);
    queue_press('c', 'C', 0x2E, 0, 5);
    queue_press(0, 0x66, 77, ALT | NUMLOCK_ON, 0);  // a dropped keypad digit composes nothing
    queue_release(0, platform::VK_MENU, 56, 0);
    EXPECT_EQ(take_all_keys(), (std::vector<int>{'b', 'c'}));
}

TEST_F(KeyboardTest, OtherRecordsAndReleasesAreDropped) {
    // The payload describes a valid press of x, so a reader that ignored the record's type would
    // deliver an x.
    platform::InputRecord other{platform::InputEventType::Other, {true, 1, 'X', 0x2D, 'x', 0}};
    queue_record(other);
    memory_console::queue_key('a', 'A', 0x1E);
    queue_record(other);
    memory_console::queue_key(0, platform::VK_HOME, 71, ENHANCED_KEY);
    EXPECT_EQ(take_all_keys(), (std::vector<int>{'a', KEY_CODE_HOME}));
    EXPECT_TRUE(memory_console::state().input.empty());
}

// A failed look must neither lose the key nor report one. The record stays queued, and the same
// key arrives once the failure is switched off.
TEST_F(KeyboardTest, FailingPeekCountsAsNothingWaiting) {
    memory_console::queue_key('a', 'A', 0x1E);
    memory_console::state().failures.peek_console_input = true;
    EXPECT_FALSE(key_waiting());
    EXPECT_EQ(take_key(), "");
    memory_console::state().failures.peek_console_input = false;
    EXPECT_EQ(take_key(), "a");
}

// Here the look succeeds and only the removal fails. The poll has to give up at that point: the
// record is still at the front, so trying again would meet it forever. The key is delivered by the
// next poll that can read.
TEST_F(KeyboardTest, FailingReadEndsThePoll) {
    memory_console::queue_key('a', 'A', 0x1E);
    memory_console::state().failures.read_console_input = true;
    EXPECT_FALSE(key_waiting());
    memory_console::state().failures.read_console_input = false;
    EXPECT_EQ(take_key(), "a");
}

// --- KeyBuffer and take_key -------------------------------------------------------------------------------------

// A key of each form: a character, character 255, an Alt composition that wraps to 0, and two extended codes (Home
// and Alt+F4).
void queue_each_form() {
    // The order is what both tests below rely on: 65, 255, 0, then Home and the close code.
    queue_character('A');
    queue_character(255);
    queue_alt_composition("256");
    memory_console::queue_key(0, platform::VK_HOME, 71, ENHANCED_KEY);
    memory_console::queue_key(0, 0x73, 62, ALT);
}

TEST_F(KeyboardTest, TakeKeyForms) {
    EXPECT_EQ(take_key(), "");
    queue_each_form();
    EXPECT_EQ(take_key(), "A");
    EXPECT_EQ(take_key(), std::string(1, '\xff'));
    // Built with an explicit length, because a "\0" literal would be read as an empty string and
    // would match the answer for nothing waiting.
    EXPECT_EQ(take_key(), std::string(1, '\0'));
    EXPECT_EQ(take_key(), "\xff\x47");
    EXPECT_EQ(take_key(), "\xff\x6b");
    EXPECT_EQ(take_key(), "");
}

// The same five keys as numbers. With -1 for an empty ring, code 0 remains a real key, and
// character 255 stays apart from the extended codes, which are all above it.
TEST_F(KeyboardTest, TakeKeyCodeForms) {
    EXPECT_EQ(take_key_code(), -1);
    queue_each_form();
    EXPECT_EQ(take_key_code(), 'A');
    EXPECT_EQ(take_key_code(), 255);
    EXPECT_EQ(take_key_code(), 0);
    EXPECT_EQ(take_key_code(), KEY_CODE_HOME);
    EXPECT_EQ(take_key_code(), KEY_CODE_CLOSE);
    EXPECT_EQ(take_key_code(), -1);
    EXPECT_FALSE(key_waiting());
}

TEST_F(KeyboardTest, KeyWaitingNeverTakes) {
    EXPECT_FALSE(key_waiting());
    queue_character('z');
    EXPECT_TRUE(key_waiting());
    EXPECT_TRUE(key_waiting());
    EXPECT_EQ(take_key(), "z");
    EXPECT_FALSE(key_waiting());
}

// The codes 1..count, each a distinct character code.
std::vector<int> queue_characters(int first, int count) {
    std::vector<int> codes;
    for (int i = 0; i < count; ++i) {
        // Runs through 1 to 255 and starts again, never giving 0: with first = 0, i = 254 gives
        // 255 and i = 255 gives 1. Codes repeat in longer runs, but neighbours always differ, so a
        // code lost or moved by one place still changes the sequence.
        int code = 1 + (first + i) % 255;
        queue_character(static_cast<uint8_t>(code));
        codes.push_back(code);
    }
    return codes;
}

TEST_F(KeyboardTest, RingHolds511CodesAndLosesTheOldest) {
    // 511 codes just fit, 512 lose the first one and 700 lose the first 189. The overflow happens
    // because the first take_key moves the whole queue into the ring before it hands out a code.
    for (int count : {511, 512, 700}) {
        SCOPED_TRACE(count);
        keyboard_reset_state();
        std::vector<int> codes = queue_characters(0, count);
        // Counts back from the end, so every count in the loop must be at least 511.
        std::vector<int> kept(codes.end() - 511, codes.end());
        EXPECT_EQ(take_all_keys(), kept);
    }
}

TEST_F(KeyboardTest, RingKeepsOrderAcrossItsEnd) {
    // Four rounds of 300 put 1200 codes through the ring with no reset between them, so its
    // positions must pass the end and come round. Each round starts 7 codes further on, so
    // leftovers of an earlier round would not match.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::vector<int> codes = queue_characters(round * 7, 300);
        EXPECT_EQ(take_all_keys(), codes);
    }
}

// Taking 300 codes first moves the ring's start away from its beginning, so the overflow now
// happens across the end. Of the 520 codes that follow, the first 9 are lost, and the oldest one
// kept is 1 + (3 + 9) = 13.
TEST_F(KeyboardTest, FullRingAfterWrappingStillLosesOnlyTheOldest) {
    queue_characters(0, 300);
    EXPECT_EQ(take_all_keys().size(), 300u);
    std::vector<int> codes = queue_characters(3, 520);
    EXPECT_EQ(take_all_keys(), std::vector<int>(codes.end() - 511, codes.end()));
}

// --- The console control handler --------------------------------------------------------------------------------

TEST_F(KeyboardTest, CloseLogoffAndShutdownAppendTheCloseCode) {
    for (uint32_t event : {platform::CTRL_CLOSE_EVENT, platform::CTRL_LOGOFF_EVENT, platform::CTRL_SHUTDOWN_EVENT}) {
        SCOPED_TRACE(event);
        // Makes the reader start afresh for each event, so one poll both installs the handler and
        // receives the event. The handler must be in place before that poll looks at the queue, or
        // the close code would be missing.
        keyboard_reset_state();
        queue_character('a');
        memory_console::state().pending_control_events.push_back(event);
        // The event arrives at the first look into the queue, before the key typed.
        EXPECT_EQ(take_all_keys(), (std::vector<int>{KEY_CODE_CLOSE, 'a'}));
    }
}

TEST_F(KeyboardTest, CtrlCAndBreakAreLeftToTheDefaultAction) {
    // False passes the event on to the default action, and true claims it. Only the close event
    // among these four calls appends a code, as the single key taken afterwards shows.
    EXPECT_FALSE(on_console_control(platform::CTRL_C_EVENT));
    EXPECT_FALSE(on_console_control(platform::CTRL_BREAK_EVENT));
    EXPECT_FALSE(on_console_control(3));
    EXPECT_TRUE(on_console_control(platform::CTRL_CLOSE_EVENT));
    EXPECT_EQ(take_all_keys(), std::vector<int>{KEY_CODE_CLOSE});

    // The same refusal seen through a poll: the handler declines, and the in-memory console's
    // default action ends the program by throwing ProgramExit. The line after poll_keyboard is
    // reached only if nothing was thrown.
    for (uint32_t event : {platform::CTRL_C_EVENT, platform::CTRL_BREAK_EVENT}) {
        memory_console::state().pending_control_events.push_back(event);
        try {
            poll_keyboard();
            ADD_FAILURE() << "event " << event << " did not end the program";
        } catch (const memory_console::ProgramExit& exit) {
            EXPECT_EQ(exit.status, memory_console::CONTROL_EXIT_STATUS);
        }
        // The event left no key behind, and the reader can still be polled after the exception.
        EXPECT_FALSE(key_waiting());
    }
}

TEST_F(KeyboardTest, HandlerIsInstalledAtTheFirstPollOnly) {
    EXPECT_EQ(memory_console::state().control_handler, nullptr);
    EXPECT_FALSE(key_waiting());
    EXPECT_EQ(memory_console::state().control_handler, &on_console_control);
    // Cleared by hand so that a second installation would be visible; the two polls that follow
    // must leave it null.
    memory_console::state().control_handler = nullptr;
    EXPECT_EQ(take_key(), "");
    poll_keyboard();
    EXPECT_EQ(memory_console::state().control_handler, nullptr);
}

// Runs after the keyboard reader's own exit step, having been registered before it.
void exit_with_handler_state() { _exit(memory_console::state().control_handler == nullptr ? 42 : 43); }

TEST_F(KeyboardTest, HandlerIsRemovedWhenTheProgramEnds) {
    // This style runs the test program anew for the child, so no earlier test has polled there.
    // Functions given to atexit run in reverse order, and the first poll must therefore come after
    // the check is registered; an inherited earlier registration would make the check run too
    // soon.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement itself exits with 0, so a status of 42 also proves that the check ran and
    // replaced it.
    EXPECT_EXIT(
        {
            std::atexit(exit_with_handler_state);
            poll_keyboard();
            std::exit(0);
        },
        ::testing::ExitedWithCode(42), "");
}

}  // namespace
