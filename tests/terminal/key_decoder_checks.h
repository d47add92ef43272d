// What the keyboard decoder's tests share: the inputs they expect, the keys they name, and ways of feeding bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace decoder_checks {

using namespace platform;
using namespace terminal;

constexpr uint32_t SHIFT = SHIFT_PRESSED;
constexpr uint32_t ALT = LEFT_ALT_PRESSED;
constexpr uint32_t CTRL = LEFT_CTRL_PRESSED;
constexpr uint32_t ENH = ENHANCED_KEY;
constexpr uint32_t NUM = NUMLOCK_ON;

// What one decoded input should carry: a key event, or (with another kind) a terminal's answer and its value.
struct Key {
    uint16_t virtual_key_code;
    uint16_t virtual_scan_code;
    uint8_t ascii_char;
    uint32_t control_key_state;
    bool down = true;
    DecodedKind kind = DecodedKind::Key;
    int value = 0;
};

inline Key answer(DecodedKind kind, int value) { return Key{0, 0, 0, 0, true, kind, value}; }

inline Key with(Key key, uint32_t state, bool down = true) {
    key.control_key_state |= state;
    key.down = down;
    return key;
}

inline Key function_key(int n) {
    static const uint16_t scans[] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58};
    return Key{static_cast<uint16_t>(VK_F1 + n - 1), scans[n - 1], 0, 0};
}

// A digit of the numeric keypad with Num Lock on.
inline Key keypad_digit(int n) {
    static const uint16_t scans[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    return Key{static_cast<uint16_t>(VK_NUMPAD0 + n), scans[n], static_cast<uint8_t>('0' + n), 0};
}

// The grey cursor block.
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

// Keys with a character of their own.
const Key ESCAPE{VK_ESCAPE, 0x01, 27, 0};
const Key ENTER{VK_RETURN, 0x1C, 13, 0};
const Key TAB{VK_TAB, 0x0F, 9, 0};
const Key BACKSPACE{VK_BACK, 0x0E, 8, 0};
const Key CTRL_C{'C', 0x2E, 3, CTRL};
const Key LETTER_A{'A', 0x1E, 'a', 0};
const Key LETTER_B{'B', 0x30, 'b', 0};
const Key LETTER_X{'X', 0x2D, 'x', 0};
const Key CAPITAL_A{'A', 0x1E, 'A', SHIFT};
const Key DIGIT_ONE{'1', 0x02, '1', 0};
const Key DIGIT_TWO{'2', 0x03, '2', 0};
const Key BRACKET{0xDB, 0x1A, '[', 0};
const Key CAPITAL_O{'O', 0x18, 'O', SHIFT};
const Key KEYPAD_CLEAR{VK_CLEAR, 0x4C, 0, 0};  // keypad 5 with Num Lock off
const Key KEYPAD_ENTER{VK_RETURN, 0x1C, 13, ENH};
const Key KEYPAD_DIVIDE{VK_DIVIDE, 0x35, '/', ENH};
const Key KEYPAD_DECIMAL{VK_DECIMAL, 0x53, '.', 0};
const Key ALT_KEY{VK_MENU, 0x38, 0, 0};
const Key E_ACUTE{0, 0, 0x82, 0};  // U+00E9 as its code-page byte

struct Options {
    bool utf8 = false;
    bool kitty = false;
};

inline KeyDecoder make_decoder(Options options) {
    KeyDecoder decoder;
    key_decoder_reset(decoder, options.utf8);
    decoder.kitty = options.kitty;
    return decoder;
}

inline void feed(KeyDecoder& decoder, const std::string& bytes, uint64_t now_ms, std::vector<Decoded>& out) {
    key_decoder_feed(decoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now_ms, out);
}

// Feeds the bytes in pieces cut at the given offsets, a millisecond apart, then lets every wait run out.
inline std::vector<Decoded> decode_in_pieces(const std::string& bytes, const std::vector<size_t>& cuts,
                                             Options options) {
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

inline std::vector<Decoded> decode(const std::string& bytes, Options options = {}) {
    return decode_in_pieces(bytes, {}, options);
}

inline std::string describe(const Decoded& d) {
    if (d.kind != DecodedKind::Key) {
        return "{answer " + std::to_string(static_cast<int>(d.kind)) + ", value " + std::to_string(d.value) + "}";
    }
    const KeyEventRecord& k = d.record.key;
    char text[96];
    std::snprintf(text, sizeof text, "{vk %#x, scan %#x, ch %#x, state %#x, %s, repeat %d}", k.virtual_key_code,
                  k.virtual_scan_code, k.ascii_char, k.control_key_state, k.key_down ? "down" : "up", k.repeat_count);
    return text;
}

inline std::string describe(const Key& k) {
    if (k.kind != DecodedKind::Key) {
        return "{answer " + std::to_string(static_cast<int>(k.kind)) + ", value " + std::to_string(k.value) + "}";
    }
    char text[96];
    std::snprintf(text, sizeof text, "{vk %#x, scan %#x, ch %#x, state %#x, %s, repeat 1}", k.virtual_key_code,
                  k.virtual_scan_code, k.ascii_char, k.control_key_state, k.down ? "down" : "up");
    return text;
}

// The decoded inputs are exactly these, in order.
inline ::testing::AssertionResult keys_are(const std::vector<Decoded>& got, const std::vector<Key>& expected) {
    std::string got_text;
    std::string expected_text;
    for (const Decoded& d : got) got_text += describe(d) + " ";
    for (const Key& k : expected) expected_text += describe(k) + " ";
    if (got_text == expected_text) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\n  got:      " << got_text << "\n  expected: " << expected_text;
}

inline std::string escaped(const std::string& bytes) {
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

// Bytes and the one key they stand for.
struct Row {
    const char* name;
    std::string bytes;
    Key key;
};

// Every row gives its key fed whole, split at every byte and byte by byte, and a key typed after it still arrives.
inline void check_rows(const std::vector<Row>& rows, Options options = {}) {
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + escaped(row.bytes));
        EXPECT_TRUE(keys_are(decode(row.bytes, options), {row.key}));
        EXPECT_TRUE(keys_are(decode(row.bytes + "x", options), {row.key, LETTER_X}));
        std::vector<size_t> every_byte;
        for (size_t cut = 1; cut < row.bytes.size(); ++cut) {
            EXPECT_TRUE(keys_are(decode_in_pieces(row.bytes, {cut}, options), {row.key})) << "cut at " << cut;
            every_byte.push_back(cut);
        }
        EXPECT_TRUE(keys_are(decode_in_pieces(row.bytes, every_byte, options), {row.key})) << "byte by byte";
    }
}

// Bytes and the inputs they give, in order.
struct Case {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
};

// Every case gives its inputs fed whole and cut in two at every byte.
inline void check_cases(const std::vector<Case>& cases, Options options = {}) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + escaped(c.bytes));
        EXPECT_TRUE(keys_are(decode(c.bytes, options), c.keys));
        for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
            EXPECT_TRUE(keys_are(decode_in_pieces(c.bytes, {cut}, options), c.keys)) << "cut at " << cut;
        }
    }
}

}  // namespace decoder_checks
