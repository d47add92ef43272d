// Checks the keyboard decoder: terminal bytes and arrival times in, console key events and replies out.
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/terminal/key_decoder_checks.h"

namespace {

using namespace decoder_checks;

// Cursor keys arrive in two shapes, ESC [ and ESC O, and the final letter names the same key in
// both: A is up in either. Insert through F12 carry a number before the ~ instead, and those
// numbers have gaps (F5 is 15 but F6 is 17, F10 is 21 but F11 is 23), so a function key's number
// cannot be had by adding to one base. Shift+Tab has no modifier parameter; its Shift comes from
// the final Z alone.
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
        {"keypad 5, Num Lock off", "\x1b[E", KEYPAD_CLEAR},
        {"keypad 5, Num Lock off, application mode", "\x1bOE", KEYPAD_CLEAR},
        {"shift+tab", "\x1b[Z", with(TAB, SHIFT)},
    });
}

// The second parameter is one more than a sum of bits: Shift 1, Alt 2, Ctrl 4. For ESC [ 1;6C, 6 -
// 1 = 5 = 1 + 4, so the key is Shift+Ctrl+Right. In 1;9A the sum is 8, a bit the console state has
// no place for, and plain Up is left. Before a letter the first parameter is just 1; before ~ it
// is the key's number.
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

// Home and End have other numbers here, 1~ and 4~, and take modifiers like the rest. The keypad
// digits are the letters p to y after ESC O, so the digit is the letter's distance from p: v is 6.
// Case matters in this set: M is keypad Enter, m is keypad minus.
TEST(KeyDecoder, TmuxAndScreenKeys) {
    check_rows({
        {"home", "\x1b[1~", HOME},
        {"end", "\x1b[4~", END},
        {"ctrl+home", "\x1b[1;5~", with(HOME, CTRL)},
        {"keypad 0", "\x1bOp", keypad_digit(0)},
        {"keypad 1", "\x1bOq", keypad_digit(1)},
        {"keypad 2", "\x1bOr", keypad_digit(2)},
        {"keypad 3", "\x1bOs", keypad_digit(3)},
        {"keypad 4", "\x1bOt", keypad_digit(4)},
        {"keypad 5", "\x1bOu", keypad_digit(5)},
        {"keypad 6", "\x1bOv", keypad_digit(6)},
        {"keypad 7", "\x1bOw", keypad_digit(7)},
        {"keypad 8", "\x1bOx", keypad_digit(8)},
        {"keypad 9", "\x1bOy", keypad_digit(9)},
        {"keypad .", "\x1bOn", KEYPAD_DECIMAL},
        {"keypad *", "\x1bOj", {VK_MULTIPLY, 0x37, '*', 0}},
        {"keypad +", "\x1bOk", {VK_ADD, 0x4E, '+', 0}},
        {"keypad -", "\x1bOm", {VK_SUBTRACT, 0x4A, '-', 0}},
        {"keypad /", "\x1bOo", KEYPAD_DIVIDE},
        {"keypad enter", "\x1bOM", KEYPAD_ENTER},
    });
}

// The modifier sits in the final byte here: $ is Shift, ^ is Ctrl, @ is both. Lower-case arrow
// letters depend on the introducer, since ESC [ a is Shift+Up but ESC O a is Ctrl+Up. One more ESC
// in front adds Alt to whatever the sequence already holds, so ESC ESC [ Z keeps its Shift and
// gains Alt, and must not come out as an Escape followed by Shift+Tab.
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
        {"alt+shift+tab", "\x1b\x1b[Z", with(TAB, SHIFT | ALT)},
    });
}

// The second [ lies in the range of final bytes, yet it must not end the sequence: the letter
// after it picks the key. ESC [ A is Up while ESC [[ A is F1, so a decoder that stopped at the
// second [ would drop it and type a stray A.
TEST(KeyDecoder, LinuxConsoleKeys) {
    check_rows({
        {"F1", "\x1b[[A", function_key(1)},
        {"F2", "\x1b[[B", function_key(2)},
        {"F3", "\x1b[[C", function_key(3)},
        {"F4", "\x1b[[D", function_key(4)},
        {"F5", "\x1b[[E", function_key(5)},
        {"keypad 5, Num Lock off", "\x1b[G", KEYPAD_CLEAR},
        {"keypad + in application mode", "\x1bOl", {VK_ADD, 0x4E, '+', 0}},
    });
}

// Bytes 1 to 26 are Ctrl with the letter 0x40 higher (3 + 0x40 is 'C'), except 8, 9 and 13, which
// are Backspace, Tab and Enter; 10 stays Ctrl+J. The fields of a key are virtual key, scan code,
// character and control state. NUL is built with std::string(1, '\0') because a literal would end
// at it and give no bytes. With UTF-8 off, a byte from 0x80 up passes through as a character with
// no key or scan code.
TEST(KeyDecoder, SingleBytes) {
    check_rows({
        {"backspace 7F", "\x7f", BACKSPACE},
        {"backspace 08", "\x08", BACKSPACE},
        {"tab", "\t", TAB},
        {"enter", "\r", ENTER},
        {"ctrl+J", "\n", {'J', 0x24, 10, CTRL}},
        {"ctrl+A", "\x01", {'A', 0x1E, 1, CTRL}},
        {"ctrl+C", "\x03", CTRL_C},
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
        {"a", "a", LETTER_A},
        {"A", "A", CAPITAL_A},
        {"1", "1", DIGIT_ONE},
        {"!", "!", {'1', 0x02, '!', SHIFT}},
        {"0", "0", {'0', 0x0B, '0', 0}},
        {"/", "/", {0xBF, 0x35, '/', 0}},
        {"?", "?", {0xBF, 0x35, '?', SHIFT}},
        {"~", "~", {0xC0, 0x29, '~', SHIFT}},
        {"[", "[", BRACKET},
        {"O", "O", CAPITAL_O},
        {"byte E9 without UTF-8", "\xe9", {0, 0, 0xE9, 0}},
        {"byte 80 without UTF-8", "\x80", {0, 0, 0x80, 0}},
    });
}

// Alt is added to the state the key has by itself, so ESC A keeps its Shift. The literals are
// split because a hex escape takes in all the hex digits that follow: "\x1ba" would be one number,
// not ESC and a. Two ESC bytes are one Alt+Escape, though the second could also have opened a
// sequence such as ESC ESC [ A.
TEST(KeyDecoder, AltAsEscapePrefix) {
    check_rows({
        // clang-format off
        {"alt+a", "\x1b" "a", with(LETTER_A, ALT)},
        {"alt+shift+a", "\x1b" "A", with(CAPITAL_A, ALT)},
        {"alt+1", "\x1b" "1", with(DIGIT_ONE, ALT)},
        // clang-format on
        {"alt+enter", "\x1b\r", with(ENTER, ALT)},
        {"alt+backspace", "\x1b\x7f", with(BACKSPACE, ALT)},
        {"alt+tab", "\x1b\t", with(TAB, ALT)},
        {"alt+ctrl+C", "\x1b\x03", with(CTRL_C, ALT)},
        {"alt+escape", "\x1b\x1b", with(ESCAPE, ALT)},
        {"alt+space", "\x1b ", {VK_SPACE, 0x39, ' ', ALT}},
        {"alt with byte E9 without UTF-8", "\x1b\xe9", {0, 0, 0xE9, ALT}},
    });
}

// An ESC byte is both the Escape key and the start of longer input, so the decoder holds it back
// and gives a deadline by which the caller should call key_decoder_expire. Times are passed in as
// plain numbers, so the test needs no real waiting.
TEST(KeyDecoder, LoneEscapeIsToldApartByTime) {
    KeyDecoder decoder = make_decoder({});
    std::vector<Decoded> out;
    uint64_t deadline = 0;
    feed(decoder, "\x1b", 100, out);
    EXPECT_TRUE(out.empty());
    // This is an ASSERT because the next line reads the deadline that the call fills in.
    ASSERT_TRUE(key_decoder_pending(decoder, deadline));
    EXPECT_EQ(deadline, 100 + ESCAPE_WAIT_MS);
    // The literal times pin the wait to 30 ms: an ESC that came at 100 is still held at 129 and
    // released at 130, the deadline itself. Changing ESCAPE_WAIT_MS means changing these numbers
    // and the 29 and 31 below.
    key_decoder_expire(decoder, 129, out);
    EXPECT_TRUE(out.empty());
    key_decoder_expire(decoder, 130, out);
    EXPECT_TRUE(keys_are(out, {ESCAPE}));
    EXPECT_FALSE(key_decoder_pending(decoder, deadline));

    // A key within the wait joins the Escape; one after it does not.
    struct Gap {
        std::string after;
        // Milliseconds since the ESC, which comes at 0. The values 29 and 31 lie on either side of
        // the wait, so the same bytes are one key in one row and several in the next.
        uint64_t delay;
        std::vector<Key> keys;
    };
    // clang-format off
    const std::vector<Gap> cases = {
        {"a", 29, {with(LETTER_A, ALT)}},
        {"a", 31, {ESCAPE, LETTER_A}},
        {"[A", 29, {UP}},
        {"[A", 31, {ESCAPE, BRACKET, CAPITAL_A}},
        {"\x1b", 29, {with(ESCAPE, ALT)}},
        {"\x1b", 31, {ESCAPE, ESCAPE}},
    };
    // clang-format on
    for (const Gap& c : cases) {
        SCOPED_TRACE(escaped(c.after) + " after " + std::to_string(c.delay) + " ms");
        // A fresh decoder for each row, so that an ESC held over from one cannot join the bytes of
        // the next.
        decoder = make_decoder({});
        out.clear();
        feed(decoder, "\x1b", 0, out);
        // No expire call comes between the two feeds, so feed itself has to notice that the older
        // ESC is overdue. With "[A" at 31 it must give Escape before it looks at the new bytes, or
        // they would complete an Up key.
        feed(decoder, c.after, c.delay, out);
        // Rows that end in an ESC still hold it here. The one that came at 31 is due at 61, and
        // without this call its second Escape would be missing from the output.
        key_decoder_expire(decoder, c.delay + ESCAPE_WAIT_MS, out);
        EXPECT_TRUE(keys_are(out, c.keys));
    }
}

// What a pending unit gives when its wait runs out, and what the rest of it gives when it arrives after that: a
// control sequence that had begun is dropped with its tail; ESC [ and ESC O alone were Alt keys, so what follows
// them is typed.
TEST(KeyDecoder, UnfinishedInputWhoseWaitRunsOut) {
    // One row is a unit cut short, the keys its expiry gives, then the late remainder and the keys
    // that gives.
    struct Unfinished {
        const char* name;
        std::string bytes;
        std::vector<Key> keys;
        std::string rest;
        std::vector<Key> rest_keys;
    };
    // What decides the tail's fate is whether the sequence had really begun. After ESC ESC [ a
    // late A is typed, but after ESC ESC [ 1 the late ~ is swallowed, because the parameter digit
    // already made it a control sequence. The second [ of a Linux console key counts as a
    // beginning too. The last row leaves out the third byte of a three-byte character, which must
    // not show up as a key by itself.
    const std::vector<Unfinished> cases = {
        {"ESC [ alone is alt+[", "\x1b[", {with(BRACKET, ALT)}, "A", {CAPITAL_A}},
        {"ESC O alone is alt+O", "\x1bO", {with(CAPITAL_O, ALT)}, "A", {CAPITAL_A}},
        {"unfinished CSI is dropped", "\x1b[1;5", {}, "D", {}},
        {"unfinished CSI with intermediate is dropped", "\x1b[1 ", {}, "q", {}},
        {"unfinished Linux console key is dropped", "\x1b[[", {}, "A", {}},
        {"unfinished alt+sequence is dropped", "\x1b\x1b[", {}, "A", {CAPITAL_A}},
        {"unfinished alt+CSI is dropped", "\x1b\x1b[1", {}, "~", {}},
        {"unfinished UTF-8 is dropped", "\xe2\x98", {}, "\xba", {}},
    };
    for (const Unfinished& c : cases) {
        SCOPED_TRACE(c.name);
        // UTF-8 is on for all rows because the last one needs it; the escape rows expect the same
        // keys as they would without it.
        KeyDecoder decoder = make_decoder({.utf8 = true});
        std::vector<Decoded> out;
        feed(decoder, c.bytes, 0, out);
        // Nothing may come out early, not even for ESC [ and ESC O, which do become Alt keys once
        // the wait is over.
        EXPECT_TRUE(out.empty());
        uint64_t deadline = 0;
        ASSERT_TRUE(key_decoder_pending(decoder, deadline));
        EXPECT_EQ(deadline, ESCAPE_WAIT_MS);
        // Expiring exactly at the deadline is enough; the wait does not have to be exceeded.
        key_decoder_expire(decoder, deadline, out);
        EXPECT_TRUE(keys_are(out, c.keys));
        EXPECT_FALSE(key_decoder_pending(decoder, deadline));
        out.clear();
        // The rest comes 70 ms after the deadline. Where no keys are expected, the decoder must
        // still remember the sequence it dropped, or the tail would be typed as text.
        feed(decoder, c.rest, 100, out);
        EXPECT_TRUE(keys_are(out, c.rest_keys)) << "the rest";
        // Nothing of it is left to swallow what comes next.
        out.clear();
        // The final byte in the rest ends the swallowing, so this letter has to come through as an
        // ordinary key.
        feed(decoder, "a", 200, out);
        EXPECT_TRUE(keys_are(out, {LETTER_A}));
    }
}

// The x that ends many rows shows where the decoder stopped: a sequence read too far would eat it,
// and one left too early would type some of its own bytes before it. A control byte in the middle
// abandons the sequence and still counts as a key, so ESC [ 1 ; CR gives Enter. In ESC [ 3;2$x the
// $ ends the sequence even though no key results, and x is typed. In ESC [ 1 SP 2x the digit may
// not follow the space, so the sequence breaks off there and 2 and x are both typed.
TEST(KeyDecoder, UnknownAndMalformedSequences) {
    check_cases({
        {"unknown final", "\x1b[99qx", {LETTER_X}},
        {"unknown tilde number", "\x1b[99~x", {LETTER_X}},
        {"private mode report", "\x1b[?1049hx", {LETTER_X}},
        {"secondary device attributes", "\x1b[>1;10;0cx", {LETTER_X}},
        {"intermediate byte", "\x1b[1 qx", {LETTER_X}},
        {"focus event", "\x1b[Ix", {LETTER_X}},
        {"unknown SS3", "\x1bOzx", {LETTER_X}},
        {"unknown Linux console key", "\x1b[[Zx", {LETTER_X}},
        {"too many parameters", "\x1b[1;2;3Ax", {LETTER_X}},
        {"cursor key with a count", "\x1b[2Ax", {LETTER_X}},
        {"unexpected cursor report", "\x1b[12;40Rx", {LETTER_X}},
        {"kitty event while the protocol is off", "\x1b[97;5ux", {LETTER_X}},
        {"rxvt shift form with a modifier", "\x1b[3;2$x", {LETTER_X}},
        {"unknown kitty event type", "\x1b[1;1:4Ax", {LETTER_X}},
        {"parameter after intermediate", "\x1b[1 2x", {DIGIT_TWO, LETTER_X}},
        {"control byte inside", "\x1b[1;\r", {ENTER}},
        {"escape inside starts again", "\x1b[1;\x1b[A", {UP}},
        {"ESC [ then a control byte", "\x1b[\x03", {with(BRACKET, ALT), CTRL_C}},
        {"ESC O then a control byte", "\x1bO\r", {with(CAPITAL_O, ALT), ENTER}},
        {"DEL inside", "\x1b[2\x7f", {BACKSPACE}},
        {"two keys back to back", "\x1b[A\x1b[B", {UP, DOWN}},
    });
}

// A sequence too long to keep is not cut off and typed. The decoder goes on discarding its bytes
// until the final byte, so the length of the input does not change what the user sees.
TEST(KeyDecoder, OverlongSequenceIsSkippedToItsEnd) {
    std::string digits(300, '1');
    EXPECT_TRUE(keys_are(decode("\x1b[" + digits + "Ax"), {LETTER_X}));
    // Split over several feeds, the same bytes must give the same key, so the fact that a sequence
    // is being skipped has to be kept in the decoder between calls.
    EXPECT_TRUE(keys_are(decode_in_pieces("\x1b[" + digits + "Ax", {100, 260, 290}, {}), {LETTER_X}));

    // The skipping ends with a byte that cannot belong to the sequence, which then counts as typed...
    EXPECT_TRUE(keys_are(decode("\x1b[" + digits + "\r"), {ENTER}));

    // ...or when nothing of it has come for longer than a tail may lag: bytes that come sooner are its tail.
    KeyDecoder decoder = make_decoder({});
    std::vector<Decoded> out;
    feed(decoder, "\x1b[" + digits, 0, out);
    uint64_t deadline = 0;
    EXPECT_FALSE(key_decoder_pending(decoder, deadline));  // nothing of it is ever typed: nothing waits
    // A gap of exactly TAIL_WAIT_MS still counts as part of the sequence, so this digit is
    // swallowed.
    feed(decoder, "1", TAIL_WAIT_MS, out);
    EXPECT_TRUE(out.empty());
    // The gap since the last feed is 2 * TAIL_WAIT_MS + 1 - TAIL_WAIT_MS, one millisecond over the
    // limit, so the skipping is over and the digit is typed.
    feed(decoder, "1", 2 * TAIL_WAIT_MS + 1, out);
    EXPECT_TRUE(keys_are(out, {DIGIT_ONE}));
}

// Bytes are first joined into a code point and then looked up in the console's code page: E2 96 88
// is U+2588, which becomes 0xDB. Characters outside ASCII have no virtual key or scan code, so the
// house at 0x7F is not taken for Backspace. Glyphs whose code page byte is a control code are
// dropped, since that byte would read as a control key; the left arrow, for one, stands at the
// byte of ESC.
TEST(KeyDecoder, Utf8Characters) {
    check_rows(
        {
            {"e acute", "\xc3\xa9", E_ACUTE},
            {"house", "\xe2\x8c\x82", {0, 0, 0x7F, 0}},
            {"full block", "\xe2\x96\x88", {0, 0, 0xDB, 0}},
            {"no-break space", "\xc2\xa0", {0, 0, 0xFF, 0}},
            {"alt+e acute", "\x1b\xc3\xa9", with(E_ACUTE, ALT)},
            {"ASCII stays a key", "a", LETTER_A},
        },
        {.utf8 = true});

    // Each is dropped whole, and the key after it arrives.
    check_cases(
        {
            // clang-format off
            {"euro sign, not in the code page", "\xe2\x82\xac" "x", {LETTER_X}},
            {"smiley, the glyph of byte 1", "\xe2\x98\xba" "x", {LETTER_X}},
            {"left arrow, the glyph of ESC: no Escape", "\xe2\x86\x90" "x", {LETTER_X}},
            {"inverse bullet, the glyph of BS: no Backspace", "\xe2\x97\x98" "x", {LETTER_X}},
            {"eighth note, the glyph of CR: no Enter", "\xe2\x99\xaa" "x", {LETTER_X}},
            {"kernel's right triangle, a glyph of byte 16", "\xe2\x96\xb6" "x", {LETTER_X}},
            {"emoji, not in the code page", "\xf0\x9f\x98\x80" "x", {LETTER_X}},
            {"C1 control", "\xc2\x9b" "x", {LETTER_X}},
            {"stray continuation", "\x80" "x", {LETTER_X}},
            {"overlong slash", "\xc0\xaf" "x", {LETTER_X}},
            {"overlong three-byte", "\xe0\x80\xaf" "x", {LETTER_X}},
            {"overlong four-byte", "\xf0\x80\x80\xaf" "x", {LETTER_X}},
            {"surrogate", "\xed\xa0\x80" "x", {LETTER_X}},
            {"beyond U+10FFFF", "\xf4\x90\x80\x80" "x", {LETTER_X}},
            {"invalid lead", "\xff" "x", {LETTER_X}},
            {"truncated before ASCII", "\xe2\x98" "x", {LETTER_X}},
            {"alt with an invalid character", "\x1b\xc3" "x", {LETTER_X}},
            // clang-format on
        },
        {.utf8 = true});
    // A truncated character does not eat the valid character that follows it.
    EXPECT_TRUE(keys_are(decode("\xe2\xc3\xa9", {.utf8 = true}), {E_ACUTE}));
    // An ESC also ends a truncated character. Only the lone lead byte is lost, and the ESC starts
    // its own sequence as usual.
    EXPECT_TRUE(keys_are(decode("\xc3\x1b[A", {.utf8 = true}), {UP}));
}

// The fields are key:shifted:base, then modifiers:event, then text. Modifiers again count from
// one, with Caps Lock 64 and Num Lock 128 added: 131 - 1 = 130 is Alt and Num Lock. Event 3 is a
// release, while a repeat, 2, looks like another press. Ctrl+C on a Cyrillic layout (1089::99)
// takes its letter from the base key 99, as 1089 has no control character.
TEST(KeyDecoder, KittyEvents) {
    const Key KP6 = keypad_digit(6);
    // A modifier's own bit is set in its press and gone from its release: left Alt goes from ALT |
    // NUM to NUM. Left and right differ by the ENH flag for Alt and Control but by scan code for
    // Shift. Keypad digits count up from 57399, so 57405 is 6. While Alt is held a keypad digit
    // carries no character, even if the terminal sends text for it.
    check_rows(
        {
            {"a", "\x1b[97u", LETTER_A},
            {"a repeated", "\x1b[97;1:2u", LETTER_A},
            {"a released", "\x1b[97;1:3u", with(LETTER_A, 0, false)},
            {"shift+a", "\x1b[97;2u", CAPITAL_A},
            {"shift+a with text", "\x1b[97;2;65u", CAPITAL_A},
            {"shift+a with shifted key", "\x1b[97:65;2u", CAPITAL_A},
            {"shift+1", "\x1b[49;2u", {'1', 0x02, '!', SHIFT}},
            {"shift+a released", "\x1b[97;2:3u", {'A', 0x1E, 'A', SHIFT, false}},
            {"a with text, flags 24", "\x1b[97;;97u", LETTER_A},
            {"caps lock", "\x1b[97;65u", {'A', 0x1E, 'A', CAPSLOCK_ON}},
            {"alt+a", "\x1b[97;3u", with(LETTER_A, ALT)},
            {"ctrl+c", "\x1b[99;5u", CTRL_C},
            {"ctrl+c released", "\x1b[99;5:3u", {'C', 0x2E, 3, CTRL, false}},
            {"ctrl+shift+i", "\x1b[105;6u", {'I', 0x17, 9, CTRL | SHIFT}},
            {"ctrl+backslash", "\x1b[92;5u", {0xDC, 0x2B, 0x1C, CTRL}},
            {"ctrl+z", "\x1b[122;5u", {'Z', 0x2C, 0x1A, CTRL}},
            {"ctrl+1 has no character", "\x1b[49;5u", {'1', 0x02, 0, CTRL}},
            {"ctrl with base-layout key", "\x1b[1089::99;5u", CTRL_C},
            {"e acute key", "\x1b[233u", E_ACUTE},
            {"text without a key", "\x1b[0;;233u", E_ACUTE},
            {"text the code page lacks", "\x1b[0;;8364u", {0, 0, 0, 0}},
            {"text that is the glyph of ESC gives no character", "\x1b[0;;8592u", {0, 0, 0, 0}},
            {"escape", "\x1b[27u", ESCAPE},
            {"enter", "\x1b[13u", ENTER},
            {"ctrl+enter", "\x1b[13;5u", {VK_RETURN, 0x1C, 10, CTRL}},
            {"tab", "\x1b[9u", TAB},
            {"backspace", "\x1b[127u", BACKSPACE},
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
            {"keypad 0", "\x1b[57399u", keypad_digit(0)},
            {"keypad 9", "\x1b[57408u", keypad_digit(9)},
            {"keypad enter", "\x1b[57414u", KEYPAD_ENTER},
            {"keypad /", "\x1b[57410u", KEYPAD_DIVIDE},
            {"keypad .", "\x1b[57409u", KEYPAD_DECIMAL},
            {"keypad home, Num Lock off", "\x1b[57423u", {VK_HOME, 0x47, 0, 0}},
            {"keypad delete, Num Lock off", "\x1b[57426u", {VK_DELETE, 0x53, 0, 0}},
            {"keypad 5, Num Lock off", "\x1b[57427~", KEYPAD_CLEAR},
            {"up released", "\x1b[1;1:3A", with(UP, 0, false)},
            {"ctrl+right repeated", "\x1b[1;5:2C", with(RIGHT, CTRL)},
            {"F1", "\x1b[P", function_key(1)},
            {"F3", "\x1b[13~", function_key(3)},
            {"insert released", "\x1b[2;1:3~", with(INSERT, 0, false)},
            {"shift+F5 released", "\x1b[15;2:3~", with(function_key(5), SHIFT, false)},
        },
        {.kitty = true});

    // Keys the console has no event for are dropped; ESC u is still Alt+u.
    check_cases(
        {
            {"media play", "\x1b[57428ux", {LETTER_X}},
            {"left hyper", "\x1b[57445;17ux", {LETTER_X}},
            {"alt+u", "\x1bu", {{'U', 0x16, 'u', ALT}}},
        },
        {.kitty = true});
}

// Holding Alt, typing keypad 6 and 5 and letting Alt go: every event keeps the composition's key data.
TEST(KeyDecoder, KittyAltKeypadComposition) {
    // Both options are on together, since the key events and UTF-8 input have to work in the same
    // decoder.
    KeyDecoder decoder = make_decoder({.utf8 = true, .kitty = true});
    std::vector<Decoded> out;
    // Six events in one feed: Alt down, 6 down and up, 5 down and up, Alt up. The last has
    // modifiers 129, only Num Lock, because Alt is already released by then.
    feed(decoder,
         "\x1b[57443;131u\x1b[57405;131;54u\x1b[57405;131:3u\x1b[57404;131;53u\x1b[57404;131:3u"
         "\x1b[57443;129:3u",
         0, out);
    // The digits must have character 0 and keep their virtual keys and scan codes; with '6' and
    // '5' filled in, a program would get typed digits along with the composition.
    EXPECT_TRUE(keys_are(out, {
                                  with(ALT_KEY, ALT | NUM),
                                  {VK_NUMPAD0 + 6, 0x4D, 0, ALT | NUM},
                                  {VK_NUMPAD0 + 6, 0x4D, 0, ALT | NUM, false},
                                  {VK_NUMPAD0 + 5, 0x4C, 0, ALT | NUM},
                                  {VK_NUMPAD0 + 5, 0x4C, 0, ALT | NUM, false},
                                  with(ALT_KEY, NUM, false),
                              }));
}

// The ? marker sets a reply apart from a key, and only the first number is kept: ?62;22c gives 62.
// The keyboard flags reply is understood although the kitty option is off here, as that answer
// comes before the protocol is in use.
TEST(KeyDecoder, TerminalReplies) {
    check_cases({
        {"keyboard flags", "\x1b[?27ux", {answer(DecodedKind::KittyFlags, 27), LETTER_X}},
        {"keyboard flags zero", "\x1b[?0ux", {answer(DecodedKind::KittyFlags, 0), LETTER_X}},
        {"device attributes (tmux)", "\x1b[?1;2cx", {answer(DecodedKind::DeviceAttributes, 1), LETTER_X}},
        {"device attributes (VT220)", "\x1b[?62;22cx", {answer(DecodedKind::DeviceAttributes, 62), LETTER_X}},
    });
    // With no query of its own outstanding, the layer reads CSI 1;2R as what xterm sends for Shift+F3.
    EXPECT_TRUE(keys_are(decode("\x1b[1;2R"), {with(function_key(3), SHIFT)}));
}

// Replies and keys that arrive in one read keep their order.
TEST(KeyDecoder, RepliesAmongKeys) {
    // Replies go into the same list as keys, at the place where they arrived, so a caller must
    // look at the kind of each entry.
    EXPECT_TRUE(keys_are(decode("a\x1b[?31u\x1b[A\x1b[?62cb"), {LETTER_A, answer(DecodedKind::KittyFlags, 31), UP,
                                                                answer(DecodedKind::DeviceAttributes, 62), LETTER_B}));
}

TEST(KeyDecoder, ResetForgetsPendingBytes) {
    KeyDecoder decoder = make_decoder({.utf8 = true, .kitty = true});
    std::vector<Decoded> out;
    feed(decoder, "\x1b[1;", 0, out);
    // The second argument becomes the new UTF-8 setting. The kitty setting has no argument and is
    // turned off by the reset.
    key_decoder_reset(decoder, false);
    uint64_t deadline = 0;
    EXPECT_FALSE(key_decoder_pending(decoder, deadline));
    EXPECT_FALSE(decoder.utf8);
    EXPECT_FALSE(decoder.kitty);
    // These bytes come 1 ms later, well within the wait. Had ESC [ 1 ; survived the reset, they
    // would have completed ESC [ 1;5A and given Ctrl+Up instead of two typed characters.
    feed(decoder, "5A", 1, out);
    EXPECT_TRUE(keys_are(out, {{'5', 0x06, '5', 0}, CAPITAL_A}));
}

}  // namespace
