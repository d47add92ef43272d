// Checks the keyboard decoder: terminal bytes and arrival times in, console key events and replies out.
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace platform;
using namespace terminal;

constexpr uint32_t SHIFT = SHIFT_PRESSED;
constexpr uint32_t ALT = LEFT_ALT_PRESSED;
constexpr uint32_t CTRL = LEFT_CTRL_PRESSED;
constexpr uint32_t ENH = ENHANCED_KEY;
constexpr uint32_t NUM = NUMLOCK_ON;

// What one key event should carry.
struct Key {
    uint16_t vk;
    uint16_t scan;
    uint8_t ch;
    uint32_t state;
    bool down = true;
};

struct Row {
    const char* name;
    std::string bytes;
    Key key;
};

struct Options {
    bool utf8 = false;
    bool kitty = false;
};

KeyDecoder make_decoder(Options options) {
    KeyDecoder decoder;
    key_decoder_reset(decoder, options.utf8);
    decoder.kitty = options.kitty;
    return decoder;
}

void feed(KeyDecoder& decoder, const std::string& bytes, uint64_t now_ms, std::vector<Decoded>& out) {
    key_decoder_feed(decoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now_ms, out);
}

// Feeds the bytes in pieces cut at the given offsets, a millisecond apart, then lets every wait run out.
std::vector<Decoded> decode_in_pieces(const std::string& bytes, const std::vector<size_t>& cuts, Options options) {
    KeyDecoder decoder = make_decoder(options);
    std::vector<Decoded> out;
    size_t start = 0;
    uint64_t now = 1000;
    for (size_t cut : cuts) {
        feed(decoder, bytes.substr(start, cut - start), now++, out);
        start = cut;
    }
    feed(decoder, bytes.substr(start), now, out);
    key_decoder_expire(decoder, now + 1000, out);
    uint64_t deadline = 0;
    EXPECT_FALSE(key_decoder_pending(decoder, deadline));
    return out;
}

std::vector<Decoded> decode(const std::string& bytes, Options options = {}) {
    return decode_in_pieces(bytes, {}, options);
}

std::string describe(const Decoded& d) {
    if (d.kind != DecodedKind::Key) return "reply " + std::to_string(static_cast<int>(d.kind));
    const KeyEventRecord& k = d.record.key;
    char text[96];
    std::snprintf(text, sizeof text, "{vk %#x, scan %#x, ch %#x, state %#x, %s, repeat %d}", k.virtual_key_code,
                  k.virtual_scan_code, k.ascii_char, k.control_key_state, k.key_down ? "down" : "up", k.repeat_count);
    return text;
}

std::string describe(const Key& k) {
    char text[96];
    std::snprintf(text, sizeof text, "{vk %#x, scan %#x, ch %#x, state %#x, %s, repeat 1}", k.vk, k.scan, k.ch,
                  k.state, k.down ? "down" : "up");
    return text;
}

// The decoded inputs are exactly these key events, in order.
::testing::AssertionResult keys_are(const std::vector<Decoded>& got, const std::vector<Key>& expected) {
    std::string got_text;
    std::string expected_text;
    for (const Decoded& d : got) got_text += describe(d) + " ";
    for (const Key& k : expected) expected_text += describe(k) + " ";
    if (got_text == expected_text) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\n  got:      " << got_text << "\n  expected: " << expected_text;
}

std::string escaped(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        char piece[8];
        if (c == 0x1B) {
            text += "\\e";
        } else if (c < 0x20 || c >= 0x7F) {
            std::snprintf(piece, sizeof piece, "\\x%02x", c);
            text += piece;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

const Key KEY_X{'X', 0x2D, 'x', 0};

// Every row gives its key fed whole, split at every byte and byte by byte, and a key typed after it still arrives.
void check_rows(const std::vector<Row>& rows, Options options = {}) {
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + escaped(row.bytes));
        EXPECT_TRUE(keys_are(decode(row.bytes, options), {row.key}));
        EXPECT_TRUE(keys_are(decode(row.bytes + "x", options), {row.key, KEY_X}));
        std::vector<size_t> every_byte;
        for (size_t cut = 1; cut < row.bytes.size(); ++cut) {
            EXPECT_TRUE(keys_are(decode_in_pieces(row.bytes, {cut}, options), {row.key})) << "cut at " << cut;
            every_byte.push_back(cut);
        }
        EXPECT_TRUE(keys_are(decode_in_pieces(row.bytes, every_byte, options), {row.key})) << "byte by byte";
    }
}

const Key UP{VK_UP, 0x48, 0, ENH};
const Key DOWN{VK_DOWN, 0x50, 0, ENH};
const Key RIGHT{VK_RIGHT, 0x4D, 0, ENH};
const Key LEFT{VK_LEFT, 0x4B, 0, ENH};
const Key HOME{VK_HOME, 0x47, 0, ENH};
const Key END{VK_END, 0x4F, 0, ENH};
const Key INSERT{VK_INSERT, 0x52, 0, ENH};
const Key DELETE{VK_DELETE, 0x53, 0, ENH};
const Key PGUP{VK_PRIOR, 0x49, 0, ENH};
const Key PGDN{VK_NEXT, 0x51, 0, ENH};
const Key ESCAPE{VK_ESCAPE, 0x01, 27, 0};

Key with(Key key, uint32_t state, bool down = true) {
    key.state |= state;
    key.down = down;
    return key;
}

Key function_key(int n) {
    static const uint16_t scans[] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58};
    return Key{static_cast<uint16_t>(VK_F1 + n - 1), scans[n - 1], 0, 0};
}

TEST(KeyDecoder, XtermAndVteKeys) {
    check_rows({
        {"up", "\x1b[A", UP},
        {"down", "\x1b[B", DOWN},
        {"right", "\x1b[C", RIGHT},
        {"left", "\x1b[D", LEFT},
        {"home", "\x1b[H", HOME},
        {"end", "\x1b[F", END},
        {"up, application mode", "\x1bOA", UP},
        {"down, application mode", "\x1bOB", DOWN},
        {"right, application mode", "\x1bOC", RIGHT},
        {"left, application mode", "\x1bOD", LEFT},
        {"home, application mode", "\x1bOH", HOME},
        {"end, application mode", "\x1bOF", END},
        {"insert", "\x1b[2~", INSERT},
        {"delete", "\x1b[3~", DELETE},
        {"page up", "\x1b[5~", PGUP},
        {"page down", "\x1b[6~", PGDN},
        {"F1", "\x1bOP", function_key(1)},
        {"F2", "\x1bOQ", function_key(2)},
        {"F3", "\x1bOR", function_key(3)},
        {"F4", "\x1bOS", function_key(4)},
        {"F5", "\x1b[15~", function_key(5)},
        {"F6", "\x1b[17~", function_key(6)},
        {"F7", "\x1b[18~", function_key(7)},
        {"F8", "\x1b[19~", function_key(8)},
        {"F9", "\x1b[20~", function_key(9)},
        {"F10", "\x1b[21~", function_key(10)},
        {"F11", "\x1b[23~", function_key(11)},
        {"F12", "\x1b[24~", function_key(12)},
        {"keypad 5, Num Lock off", "\x1b[E", {VK_CLEAR, 0x4C, 0, 0}},
        {"keypad 5, Num Lock off, application mode", "\x1bOE", {VK_CLEAR, 0x4C, 0, 0}},
        {"shift+tab", "\x1b[Z", {VK_TAB, 0x0F, 9, SHIFT}},
    });
}

TEST(KeyDecoder, XtermModifierParameters) {
    check_rows({
        {"shift+up", "\x1b[1;2A", with(UP, SHIFT)},
        {"alt+up", "\x1b[1;3A", with(UP, ALT)},
        {"shift+alt+down", "\x1b[1;4B", with(DOWN, SHIFT | ALT)},
        {"ctrl+left", "\x1b[1;5D", with(LEFT, CTRL)},
        {"shift+ctrl+right", "\x1b[1;6C", with(RIGHT, SHIFT | CTRL)},
        {"alt+ctrl+home", "\x1b[1;7H", with(HOME, ALT | CTRL)},
        {"shift+alt+ctrl+end", "\x1b[1;8F", with(END, SHIFT | ALT | CTRL)},
        {"ctrl+home", "\x1b[1;5H", with(HOME, CTRL)},
        {"shift+F1", "\x1b[1;2P", with(function_key(1), SHIFT)},
        {"ctrl+F2", "\x1b[1;5Q", with(function_key(2), CTRL)},
        {"shift+F3", "\x1b[1;2R", with(function_key(3), SHIFT)},
        {"alt+F4", "\x1b[1;3S", with(function_key(4), ALT)},
        {"ctrl+insert", "\x1b[2;5~", with(INSERT, CTRL)},
        {"ctrl+delete", "\x1b[3;5~", with(DELETE, CTRL)},
        {"shift+page up", "\x1b[5;2~", with(PGUP, SHIFT)},
        {"alt+F5", "\x1b[15;3~", with(function_key(5), ALT)},
        {"shift+ctrl+F12", "\x1b[24;6~", with(function_key(12), SHIFT | CTRL)},
        {"meta bit ignored", "\x1b[1;9A", UP},
    });
}

TEST(KeyDecoder, TmuxAndScreenKeys) {
    check_rows({
        {"home", "\x1b[1~", HOME},
        {"end", "\x1b[4~", END},
        {"ctrl+home", "\x1b[1;5~", with(HOME, CTRL)},
        {"keypad 0", "\x1bOp", {VK_NUMPAD0, 0x52, '0', 0}},
        {"keypad 1", "\x1bOq", {VK_NUMPAD0 + 1, 0x4F, '1', 0}},
        {"keypad 2", "\x1bOr", {VK_NUMPAD0 + 2, 0x50, '2', 0}},
        {"keypad 3", "\x1bOs", {VK_NUMPAD0 + 3, 0x51, '3', 0}},
        {"keypad 4", "\x1bOt", {VK_NUMPAD0 + 4, 0x4B, '4', 0}},
        {"keypad 5", "\x1bOu", {VK_NUMPAD0 + 5, 0x4C, '5', 0}},
        {"keypad 6", "\x1bOv", {VK_NUMPAD0 + 6, 0x4D, '6', 0}},
        {"keypad 7", "\x1bOw", {VK_NUMPAD0 + 7, 0x47, '7', 0}},
        {"keypad 8", "\x1bOx", {VK_NUMPAD0 + 8, 0x48, '8', 0}},
        {"keypad 9", "\x1bOy", {VK_NUMPAD9, 0x49, '9', 0}},
        {"keypad .", "\x1bOn", {VK_DECIMAL, 0x53, '.', 0}},
        {"keypad *", "\x1bOj", {VK_MULTIPLY, 0x37, '*', 0}},
        {"keypad +", "\x1bOk", {VK_ADD, 0x4E, '+', 0}},
        {"keypad -", "\x1bOm", {VK_SUBTRACT, 0x4A, '-', 0}},
        {"keypad /", "\x1bOo", {VK_DIVIDE, 0x35, '/', ENH}},
        {"keypad enter", "\x1bOM", {VK_RETURN, 0x1C, 13, ENH}},
    });
}

TEST(KeyDecoder, RxvtKeys) {
    check_rows({
        {"home", "\x1b[7~", HOME},
        {"end", "\x1b[8~", END},
        {"F1", "\x1b[11~", function_key(1)},
        {"F2", "\x1b[12~", function_key(2)},
        {"F3", "\x1b[13~", function_key(3)},
        {"F4", "\x1b[14~", function_key(4)},
        {"shift+up", "\x1b[a", with(UP, SHIFT)},
        {"shift+down", "\x1b[b", with(DOWN, SHIFT)},
        {"shift+right", "\x1b[c", with(RIGHT, SHIFT)},
        {"shift+left", "\x1b[d", with(LEFT, SHIFT)},
        {"ctrl+up", "\x1bOa", with(UP, CTRL)},
        {"ctrl+down", "\x1bOb", with(DOWN, CTRL)},
        {"ctrl+right", "\x1bOc", with(RIGHT, CTRL)},
        {"ctrl+left", "\x1bOd", with(LEFT, CTRL)},
        {"shift+home", "\x1b[7$", with(HOME, SHIFT)},
        {"shift+delete", "\x1b[3$", with(DELETE, SHIFT)},
        {"ctrl+delete", "\x1b[3^", with(DELETE, CTRL)},
        {"ctrl+shift+end", "\x1b[8@", with(END, CTRL | SHIFT)},
        {"alt+up", "\x1b\x1b[A", with(UP, ALT)},
        {"alt+F1", "\x1b\x1bOP", with(function_key(1), ALT)},
        {"alt+shift+tab", "\x1b\x1b[Z", {VK_TAB, 0x0F, 9, SHIFT | ALT}},
    });
}

TEST(KeyDecoder, LinuxConsoleKeys) {
    check_rows({
        {"F1", "\x1b[[A", function_key(1)},
        {"F2", "\x1b[[B", function_key(2)},
        {"F3", "\x1b[[C", function_key(3)},
        {"F4", "\x1b[[D", function_key(4)},
        {"F5", "\x1b[[E", function_key(5)},
        {"keypad 5, Num Lock off", "\x1b[G", {VK_CLEAR, 0x4C, 0, 0}},
        {"keypad + in application mode", "\x1bOl", {VK_ADD, 0x4E, '+', 0}},
    });
}

TEST(KeyDecoder, SingleBytes) {
    check_rows({
        {"backspace 7F", "\x7f", {VK_BACK, 0x0E, 8, 0}},
        {"backspace 08", "\x08", {VK_BACK, 0x0E, 8, 0}},
        {"tab", "\t", {VK_TAB, 0x0F, 9, 0}},
        {"enter", "\r", {VK_RETURN, 0x1C, 13, 0}},
        {"ctrl+J", "\n", {'J', 0x24, 10, CTRL}},
        {"ctrl+A", "\x01", {'A', 0x1E, 1, CTRL}},
        {"ctrl+C", "\x03", {'C', 0x2E, 3, CTRL}},
        {"ctrl+G", "\x07", {'G', 0x22, 7, CTRL}},
        {"ctrl+K", "\x0b", {'K', 0x25, 11, CTRL}},
        {"ctrl+N", "\x0e", {'N', 0x31, 14, CTRL}},
        {"ctrl+Z", "\x1a", {'Z', 0x2C, 26, CTRL}},
        {"ctrl+@", std::string(1, '\0'), {'2', 0x03, 0, CTRL | SHIFT}},
        {"ctrl+backslash", "\x1c", {0xDC, 0x2B, 0x1C, CTRL}},
        {"ctrl+]", "\x1d", {0xDD, 0x1B, 0x1D, CTRL}},
        {"ctrl+^", "\x1e", {'6', 0x07, 0x1E, CTRL | SHIFT}},
        {"ctrl+_", "\x1f", {0xBD, 0x0C, 0x1F, CTRL | SHIFT}},
        {"space", " ", {VK_SPACE, 0x39, ' ', 0}},
        {"a", "a", {'A', 0x1E, 'a', 0}},
        {"A", "A", {'A', 0x1E, 'A', SHIFT}},
        {"1", "1", {'1', 0x02, '1', 0}},
        {"!", "!", {'1', 0x02, '!', SHIFT}},
        {"0", "0", {'0', 0x0B, '0', 0}},
        {"/", "/", {0xBF, 0x35, '/', 0}},
        {"?", "?", {0xBF, 0x35, '?', SHIFT}},
        {"~", "~", {0xC0, 0x29, '~', SHIFT}},
        {"[", "[", {0xDB, 0x1A, '[', 0}},
        {"O", "O", {'O', 0x18, 'O', SHIFT}},
        {"byte E9 without UTF-8", "\xe9", {0, 0, 0xE9, 0}},
        {"byte 80 without UTF-8", "\x80", {0, 0, 0x80, 0}},
    });
}

TEST(KeyDecoder, AltAsEscapePrefix) {
    check_rows({
        {"alt+a", "\x1b" "a", {'A', 0x1E, 'a', ALT}},
        {"alt+shift+a", "\x1b" "A", {'A', 0x1E, 'A', ALT | SHIFT}},
        {"alt+1", "\x1b" "1", {'1', 0x02, '1', ALT}},
        {"alt+enter", "\x1b\r", {VK_RETURN, 0x1C, 13, ALT}},
        {"alt+backspace", "\x1b\x7f", {VK_BACK, 0x0E, 8, ALT}},
        {"alt+tab", "\x1b\t", {VK_TAB, 0x0F, 9, ALT}},
        {"alt+ctrl+C", "\x1b\x03", {'C', 0x2E, 3, CTRL | ALT}},
        {"alt+escape", "\x1b\x1b", with(ESCAPE, ALT)},
        {"alt+space", "\x1b ", {VK_SPACE, 0x39, ' ', ALT}},
        {"alt with byte E9 without UTF-8", "\x1b\xe9", {0, 0, 0xE9, ALT}},
    });
}

TEST(KeyDecoder, LoneEscapeIsToldApartByTime) {
    KeyDecoder decoder = make_decoder({});
    std::vector<Decoded> out;
    uint64_t deadline = 0;
    feed(decoder, "\x1b", 100, out);
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(key_decoder_pending(decoder, deadline));
    EXPECT_EQ(deadline, 100 + ESCAPE_WAIT_MS);
    key_decoder_expire(decoder, 129, out);
    EXPECT_TRUE(out.empty());
    key_decoder_expire(decoder, 130, out);
    EXPECT_TRUE(keys_are(out, {ESCAPE}));
    EXPECT_FALSE(key_decoder_pending(decoder, deadline));

    // A key within the wait joins the Escape; one after it does not.
    struct Case {
        std::string after;
        uint64_t delay;
        std::vector<Key> keys;
    };
    const Key A{'A', 0x1E, 'a', 0};
    const Key BRACKET{0xDB, 0x1A, '[', 0};
    const Key SHIFT_A{'A', 0x1E, 'A', SHIFT};
    const std::vector<Case> cases = {
        {"a", 29, {with(A, ALT)}},
        {"a", 31, {ESCAPE, A}},
        {"[A", 29, {UP}},
        {"[A", 31, {ESCAPE, BRACKET, SHIFT_A}},
        {"\x1b", 29, {with(ESCAPE, ALT)}},
        {"\x1b", 31, {ESCAPE, ESCAPE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(escaped(c.after) + " after " + std::to_string(c.delay) + " ms");
        decoder = make_decoder({});
        out.clear();
        feed(decoder, "\x1b", 0, out);
        feed(decoder, c.after, c.delay, out);
        key_decoder_expire(decoder, c.delay + ESCAPE_WAIT_MS, out);
        EXPECT_TRUE(keys_are(out, c.keys));
    }
}

TEST(KeyDecoder, UnfinishedInputWhoseWaitRunsOut) {
    const Key A{'A', 0x1E, 'a', 0};
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Key> keys;
    };
    const std::vector<Case> cases = {
        {"ESC [ alone is alt+[", "\x1b[", {{0xDB, 0x1A, '[', ALT}}},
        {"ESC O alone is alt+O", "\x1bO", {{'O', 0x18, 'O', ALT | SHIFT}}},
        {"unfinished CSI is dropped", "\x1b[1;5", {}},
        {"unfinished CSI with intermediate is dropped", "\x1b[1 ", {}},
        {"unfinished Linux console key is dropped", "\x1b[[", {}},
        {"unfinished alt+sequence is dropped", "\x1b\x1b[", {}},
        {"unfinished UTF-8 is dropped", "\xe2\x98", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDecoder decoder = make_decoder({.utf8 = true});
        std::vector<Decoded> out;
        feed(decoder, c.bytes, 0, out);
        EXPECT_TRUE(out.empty());
        uint64_t deadline = 0;
        ASSERT_TRUE(key_decoder_pending(decoder, deadline));
        EXPECT_EQ(deadline, ESCAPE_WAIT_MS);
        key_decoder_expire(decoder, deadline, out);
        EXPECT_TRUE(keys_are(out, c.keys));
        EXPECT_FALSE(key_decoder_pending(decoder, deadline));
        // Nothing of it is left to swallow what comes next.
        out.clear();
        feed(decoder, "a", 100, out);
        EXPECT_TRUE(keys_are(out, {A}));
    }
}

TEST(KeyDecoder, UnknownAndMalformedSequences) {
    const Key ENTER{VK_RETURN, 0x1C, 13, 0};
    const Key CTRL_C{'C', 0x2E, 3, CTRL};
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Key> keys;
    };
    const std::vector<Case> cases = {
        {"unknown final", "\x1b[99qx", {KEY_X}},
        {"unknown tilde number", "\x1b[99~x", {KEY_X}},
        {"private mode report", "\x1b[?1049hx", {KEY_X}},
        {"secondary device attributes", "\x1b[>1;10;0cx", {KEY_X}},
        {"intermediate byte", "\x1b[1 qx", {KEY_X}},
        {"focus event", "\x1b[Ix", {KEY_X}},
        {"unknown SS3", "\x1bOzx", {KEY_X}},
        {"unknown Linux console key", "\x1b[[Zx", {KEY_X}},
        {"too many parameters", "\x1b[1;2;3Ax", {KEY_X}},
        {"cursor key with a count", "\x1b[2Ax", {KEY_X}},
        {"unexpected cursor report", "\x1b[12;40Rx", {KEY_X}},
        {"kitty event while the protocol is off", "\x1b[97;5ux", {KEY_X}},
        {"rxvt shift form with a modifier", "\x1b[3;2$x", {KEY_X}},
        {"unknown kitty event type", "\x1b[1;1:4Ax", {KEY_X}},
        {"parameter after intermediate", "\x1b[1 2x", {{'2', 0x03, '2', 0}, KEY_X}},
        {"control byte inside", "\x1b[1;\r", {ENTER}},
        {"escape inside starts again", "\x1b[1;\x1b[A", {UP}},
        {"ESC [ then a control byte", "\x1b[\x03", {{0xDB, 0x1A, '[', ALT}, CTRL_C}},
        {"ESC O then a control byte", "\x1bO\r", {{'O', 0x18, 'O', ALT | SHIFT}, ENTER}},
        {"DEL inside", "\x1b[2\x7f", {{VK_BACK, 0x0E, 8, 0}}},
        {"two keys back to back", "\x1b[A\x1b[B", {UP, DOWN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + escaped(c.bytes));
        EXPECT_TRUE(keys_are(decode(c.bytes), c.keys));
        for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
            EXPECT_TRUE(keys_are(decode_in_pieces(c.bytes, {cut}, {}), c.keys)) << "cut at " << cut;
        }
    }
}

TEST(KeyDecoder, OverlongSequenceIsSkippedToItsEnd) {
    std::string digits(300, '1');
    EXPECT_TRUE(keys_are(decode("\x1b[" + digits + "Ax"), {KEY_X}));
    EXPECT_TRUE(keys_are(decode_in_pieces("\x1b[" + digits + "Ax", {100, 260, 290}, {}), {KEY_X}));

    // The skipping ends with a byte that cannot belong to the sequence, which then counts as typed...
    EXPECT_TRUE(keys_are(decode("\x1b[" + digits + "\r"), {{VK_RETURN, 0x1C, 13, 0}}));

    // ...or when the wait runs out.
    KeyDecoder decoder = make_decoder({});
    std::vector<Decoded> out;
    feed(decoder, "\x1b[" + digits, 0, out);
    uint64_t deadline = 0;
    ASSERT_TRUE(key_decoder_pending(decoder, deadline));
    key_decoder_expire(decoder, deadline, out);
    EXPECT_FALSE(key_decoder_pending(decoder, deadline));
    feed(decoder, "1", 100, out);
    EXPECT_TRUE(keys_are(out, {{'1', 0x02, '1', 0}}));
}

TEST(KeyDecoder, Utf8Characters) {
    check_rows(
        {
            {"e acute", "\xc3\xa9", {0, 0, 0x82, 0}},
            {"house", "\xe2\x8c\x82", {0, 0, 0x7F, 0}},
            {"full block", "\xe2\x96\x88", {0, 0, 0xDB, 0}},
            {"no-break space", "\xc2\xa0", {0, 0, 0xFF, 0}},
            {"alt+e acute", "\x1b\xc3\xa9", {0, 0, 0x82, ALT}},
            {"ASCII stays a key", "a", {'A', 0x1E, 'a', 0}},
        },
        {.utf8 = true});

    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each is dropped whole, and the key after it arrives.
    const std::vector<Case> dropped = {
        {"euro sign, not in the code page", "\xe2\x82\xac"},
        {"smiley, the glyph of byte 1", "\xe2\x98\xba"},
        {"left arrow, the glyph of ESC: no Escape", "\xe2\x86\x90"},
        {"inverse bullet, the glyph of BS: no Backspace", "\xe2\x97\x98"},
        {"eighth note, the glyph of CR: no Enter", "\xe2\x99\xaa"},
        {"kernel's right triangle, a glyph of byte 16", "\xe2\x96\xb6"},
        {"emoji, not in the code page", "\xf0\x9f\x98\x80"},
        {"C1 control", "\xc2\x9b"},
        {"stray continuation", "\x80"},
        {"overlong slash", "\xc0\xaf"},
        {"overlong three-byte", "\xe0\x80\xaf"},
        {"overlong four-byte", "\xf0\x80\x80\xaf"},
        {"surrogate", "\xed\xa0\x80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80"},
        {"invalid lead", "\xff"},
        {"truncated before ASCII", "\xe2\x98"},
        {"alt with an invalid character", "\x1b\xc3"},
    };
    for (const Case& c : dropped) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(keys_are(decode(c.bytes + "x", {.utf8 = true}), {KEY_X}));
        for (size_t cut = 1; cut <= c.bytes.size(); ++cut) {
            EXPECT_TRUE(keys_are(decode_in_pieces(c.bytes + "x", {cut}, {.utf8 = true}), {KEY_X})) << cut;
        }
    }
    // A truncated character does not eat the valid character that follows it.
    EXPECT_TRUE(keys_are(decode("\xe2\xc3\xa9", {.utf8 = true}), {{0, 0, 0x82, 0}}));
    EXPECT_TRUE(keys_are(decode("\xc3\x1b[A", {.utf8 = true}), {UP}));
}

TEST(KeyDecoder, KittyEvents) {
    const Key A{'A', 0x1E, 'a', 0};
    const Key ALT_KEY{VK_MENU, 0x38, 0, 0};
    const Key KP6{VK_NUMPAD0 + 6, 0x4D, '6', 0};
    check_rows(
        {
            {"a", "\x1b[97u", A},
            {"a repeated", "\x1b[97;1:2u", A},
            {"a released", "\x1b[97;1:3u", with(A, 0, false)},
            {"shift+a", "\x1b[97;2u", {'A', 0x1E, 'A', SHIFT}},
            {"shift+a with text", "\x1b[97;2;65u", {'A', 0x1E, 'A', SHIFT}},
            {"shift+a with shifted key", "\x1b[97:65;2u", {'A', 0x1E, 'A', SHIFT}},
            {"shift+1", "\x1b[49;2u", {'1', 0x02, '!', SHIFT}},
            {"shift+a released", "\x1b[97;2:3u", {'A', 0x1E, 'A', SHIFT, false}},
            {"a with text, flags 24", "\x1b[97;;97u", A},
            {"caps lock", "\x1b[97;65u", {'A', 0x1E, 'A', CAPSLOCK_ON}},
            {"alt+a", "\x1b[97;3u", {'A', 0x1E, 'a', ALT}},
            {"ctrl+c", "\x1b[99;5u", {'C', 0x2E, 3, CTRL}},
            {"ctrl+c released", "\x1b[99;5:3u", {'C', 0x2E, 3, CTRL, false}},
            {"ctrl+shift+i", "\x1b[105;6u", {'I', 0x17, 9, CTRL | SHIFT}},
            {"ctrl+backslash", "\x1b[92;5u", {0xDC, 0x2B, 0x1C, CTRL}},
            {"ctrl+z", "\x1b[122;5u", {'Z', 0x2C, 0x1A, CTRL}},
            {"ctrl+1 has no character", "\x1b[49;5u", {'1', 0x02, 0, CTRL}},
            {"ctrl with base-layout key", "\x1b[1089::99;5u", {'C', 0x2E, 3, CTRL}},
            {"e acute key", "\x1b[233u", {0, 0, 0x82, 0}},
            {"text without a key", "\x1b[0;;233u", {0, 0, 0x82, 0}},
            {"text the code page lacks", "\x1b[0;;8364u", {0, 0, 0, 0}},
            {"text that is the glyph of ESC gives no character", "\x1b[0;;8592u", {0, 0, 0, 0}},
            {"escape", "\x1b[27u", ESCAPE},
            {"enter", "\x1b[13u", {VK_RETURN, 0x1C, 13, 0}},
            {"ctrl+enter", "\x1b[13;5u", {VK_RETURN, 0x1C, 10, CTRL}},
            {"tab", "\x1b[9u", {VK_TAB, 0x0F, 9, 0}},
            {"backspace", "\x1b[127u", {VK_BACK, 0x0E, 8, 0}},
            {"ctrl+backspace", "\x1b[127;5u", {VK_BACK, 0x0E, 0x7F, CTRL}},
            {"left alt pressed", "\x1b[57443;131u", with(ALT_KEY, ALT | NUM)},
            {"left alt released", "\x1b[57443;129:3u", with(ALT_KEY, NUM, false)},
            {"right alt", "\x1b[57449;3u", with(ALT_KEY, ALT | ENH)},
            {"left shift", "\x1b[57441;2u", {VK_SHIFT, 0x2A, 0, SHIFT}},
            {"right shift", "\x1b[57447;2u", {VK_SHIFT, 0x36, 0, SHIFT}},
            {"left control", "\x1b[57442;5u", {VK_CONTROL, 0x1D, 0, CTRL}},
            {"right control", "\x1b[57448;5u", {VK_CONTROL, 0x1D, 0, CTRL | ENH}},
            {"keypad 6", "\x1b[57405;129u", with(KP6, NUM)},
            {"keypad 6 with text", "\x1b[57405;129;54u", with(KP6, NUM)},
            {"keypad 6 with alt", "\x1b[57405;131u", {VK_NUMPAD0 + 6, 0x4D, 0, ALT | NUM}},
            {"keypad 6 with alt and text", "\x1b[57405;131;54u", {VK_NUMPAD0 + 6, 0x4D, 0, ALT | NUM}},
            {"keypad 6 with alt released", "\x1b[57405;131:3u", {VK_NUMPAD0 + 6, 0x4D, 0, ALT | NUM, false}},
            {"keypad 0", "\x1b[57399u", {VK_NUMPAD0, 0x52, '0', 0}},
            {"keypad 9", "\x1b[57408u", {VK_NUMPAD9, 0x49, '9', 0}},
            {"keypad enter", "\x1b[57414u", {VK_RETURN, 0x1C, 13, ENH}},
            {"keypad /", "\x1b[57410u", {VK_DIVIDE, 0x35, '/', ENH}},
            {"keypad .", "\x1b[57409u", {VK_DECIMAL, 0x53, '.', 0}},
            {"keypad home, Num Lock off", "\x1b[57423u", {VK_HOME, 0x47, 0, 0}},
            {"keypad delete, Num Lock off", "\x1b[57426u", {VK_DELETE, 0x53, 0, 0}},
            {"keypad 5, Num Lock off", "\x1b[57427~", {VK_CLEAR, 0x4C, 0, 0}},
            {"up released", "\x1b[1;1:3A", with(UP, 0, false)},
            {"ctrl+right repeated", "\x1b[1;5:2C", with(RIGHT, CTRL)},
            {"F1", "\x1b[P", function_key(1)},
            {"F3", "\x1b[13~", function_key(3)},
            {"insert released", "\x1b[2;1:3~", with(INSERT, 0, false)},
            {"shift+F5 released", "\x1b[15;2:3~", with(function_key(5), SHIFT, false)},
        },
        {.kitty = true});

    // Keys the console has no event for are dropped.
    EXPECT_TRUE(keys_are(decode("\x1b[57428ux", {.kitty = true}), {KEY_X}));  // MEDIA_PLAY
    EXPECT_TRUE(keys_are(decode("\x1b[57445;17ux", {.kitty = true}), {KEY_X}));  // LEFT_HYPER
    EXPECT_TRUE(keys_are(decode("\x1bu", {.kitty = true}), {{'U', 0x16, 'u', ALT}}));
}

// Holding Alt, typing keypad 6 and 5 and letting Alt go: every event keeps the composition's key data.
TEST(KeyDecoder, KittyAltKeypadComposition) {
    KeyDecoder decoder = make_decoder({.utf8 = true, .kitty = true});
    std::vector<Decoded> out;
    feed(decoder,
         "\x1b[57443;131u\x1b[57405;131;54u\x1b[57405;131:3u\x1b[57404;131;53u\x1b[57404;131:3u"
         "\x1b[57443;129:3u",
         0, out);
    const Key ALT_KEY{VK_MENU, 0x38, 0, 0};
    EXPECT_TRUE(keys_are(out, {
                                  with(ALT_KEY, ALT | NUM),
                                  {VK_NUMPAD0 + 6, 0x4D, 0, ALT | NUM},
                                  {VK_NUMPAD0 + 6, 0x4D, 0, ALT | NUM, false},
                                  {VK_NUMPAD0 + 5, 0x4C, 0, ALT | NUM},
                                  {VK_NUMPAD0 + 5, 0x4C, 0, ALT | NUM, false},
                                  with(ALT_KEY, NUM, false),
                              }));
}

TEST(KeyDecoder, TerminalReplies) {
    struct Case {
        const char* name;
        std::string bytes;
        DecodedKind kind;
        int value;
    };
    const std::vector<Case> cases = {
        {"keyboard flags", "\x1b[?27u", DecodedKind::KittyFlags, 27},
        {"keyboard flags zero", "\x1b[?0u", DecodedKind::KittyFlags, 0},
        {"device attributes (tmux)", "\x1b[?1;2c", DecodedKind::DeviceAttributes, 1},
        {"device attributes (VT220)", "\x1b[?62;22c", DecodedKind::DeviceAttributes, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t cut = 0; cut < c.bytes.size(); ++cut) {
            KeyDecoder decoder = make_decoder({});
            std::vector<Decoded> out;
            feed(decoder, c.bytes.substr(0, cut), 0, out);
            feed(decoder, c.bytes.substr(cut) + "x", 1, out);
            ASSERT_EQ(out.size(), 2u) << "cut at " << cut;
            EXPECT_EQ(out[0].kind, c.kind);
            EXPECT_EQ(out[0].value, c.value);
            EXPECT_TRUE(keys_are({out[1]}, {KEY_X}));
        }
    }
    // With no query of its own outstanding, the layer reads CSI 1;2R as what xterm sends for Shift+F3.
    EXPECT_TRUE(keys_are(decode("\x1b[1;2R"), {with(function_key(3), SHIFT)}));
}

// Replies and keys that arrive in one read keep their order.
TEST(KeyDecoder, RepliesAmongKeys) {
    std::vector<Decoded> out = decode("a\x1b[?31u\x1b[A\x1b[?62c" "b");
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].kind, DecodedKind::Key);
    EXPECT_EQ(out[1].kind, DecodedKind::KittyFlags);
    EXPECT_EQ(out[1].value, 31);
    EXPECT_TRUE(keys_are({out[2]}, {UP}));
    EXPECT_EQ(out[3].kind, DecodedKind::DeviceAttributes);
    EXPECT_TRUE(keys_are({out[4]}, {{'B', 0x30, 'b', 0}}));
}

TEST(KeyDecoder, ResetForgetsPendingBytes) {
    KeyDecoder decoder = make_decoder({.utf8 = true, .kitty = true});
    std::vector<Decoded> out;
    feed(decoder, "\x1b[1;", 0, out);
    key_decoder_reset(decoder, false);
    uint64_t deadline = 0;
    EXPECT_FALSE(key_decoder_pending(decoder, deadline));
    EXPECT_FALSE(decoder.utf8);
    EXPECT_FALSE(decoder.kitty);
    feed(decoder, "5A", 1, out);
    EXPECT_TRUE(keys_are(out, {{'5', 0x06, '5', 0}, {'A', 0x1E, 'A', SHIFT}}));
}

}  // namespace
