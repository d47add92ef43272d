// Checks the keyboard decoder against what real links and terminals send besides keys: bytes spaced out by a slow
// link, sequences stalled half-way, the answers to the program's own queries, control strings and mouse reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/terminal/key_decoder_checks.h"

namespace {

using namespace decoder_checks;

const Key CAPITAL_D{'D', 0x20, 'D', SHIFT};

// How the bytes arrive: one at a time, gap_ms apart (the first gap_ms after start_ms), with a stall of stall_ms in
// place of the gap before the byte at stall_at (0: none).
struct Link {
    uint64_t gap_ms = 0;
    size_t stall_at = 0;
    uint64_t stall_ms = 0;
    bool answer_expected = false;  // the program sent its queries at start_ms
};

constexpr uint64_t START_MS = 1000;

// Feeds the bytes as the link delivers them, as the terminal layer does: at each arrival the decoder first hears
// the time, and whenever a wait runs out between arrivals it is told so then. Then a key follows after one more
// gap, and every wait is let run out.
std::vector<Decoded> decode_over(const std::string& bytes, Link link, Options options = {}) {
    KeyDecoder decoder = make_decoder(options);
    std::vector<Decoded> out;
    if (link.answer_expected) key_decoder_expect_answer(decoder, START_MS);
    uint64_t now = START_MS;
    std::string all = bytes + "x";
    for (size_t i = 0; i < all.size(); ++i) {
        uint64_t arrival = now + (i == link.stall_at && i > 0 ? link.stall_ms : link.gap_ms);
        uint64_t deadline = 0;
        if (key_decoder_pending(decoder, deadline) && deadline <= arrival) key_decoder_expire(decoder, deadline, out);
        now = arrival;
        feed(decoder, all.substr(i, 1), now, out);
    }
    key_decoder_expire(decoder, now + ANSWER_WAIT_MS + 1, out);
    uint64_t deadline = 0;
    EXPECT_FALSE(key_decoder_pending(decoder, deadline));
    return out;
}

std::vector<Key> then_x(std::vector<Key> keys) {
    keys.push_back(LETTER_X);
    return keys;
}

struct Spaced {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
    Options options = {};
};

const std::vector<Spaced>& spaced_rows() {
    static const std::vector<Spaced> rows = {
        {"home (tmux, Linux console)", "\x1b[1~", {HOME}},
        {"home (xterm)", "\x1b[H", {HOME}},
        {"delete", "\x1b[3~", {DELETE}},
        {"shift+left", "\x1b[1;2D", {with(LEFT, SHIFT)}},
        {"ctrl+right", "\x1b[1;5C", {with(RIGHT, CTRL)}},
        {"F1", "\x1bOP", {function_key(1)}},
        {"F12", "\x1b[24~", {function_key(12)}},
        {"alt+a", "\x1b\x61", {with(LETTER_A, ALT)}},  // ESC a
        {"alt+up (rxvt-unicode)", "\x1b\x1b[A", {with(UP, ALT)}},
        {"kitty ctrl+a", "\x1b[97;5u", {{'A', 0x1E, 1, CTRL}}, {.kitty = true}},
        {"two-byte character", "\xc3\xa9", {E_ACUTE}, {.utf8 = true}},
        {"three-byte character", "\xe2\x96\x91", {{0, 0, 0xB0, 0}}, {.utf8 = true}},
        {"alt with a character", "\x1b\xc3\xa9", {with(E_ACUTE, ALT)}, {.utf8 = true}},
        {"device attributes", "\x1b[?62;22c", {answer(DecodedKind::DeviceAttributes, 62)}},
        {"keyboard flags", "\x1b[?31u", {answer(DecodedKind::KittyFlags, 31)}},
        {"colour answer", "\x1b]11;rgb:0000/0000/0000\x1b\\", {}},
        {"title answer ended by BEL", "\x1b]l title\x07", {}},
        {"version answer", "\x1bP>|term\x1b\\", {}},
        {"X10 mouse report", "\x1b[M !!", {}},
        {"SGR mouse report", "\x1b[<0;10;5M", {}},
    };
    return rows;
}

// Each row spaced 0, 15, 25 and 29 ms apart byte by byte: the bytes stay one input, and the key after them arrives.
TEST(KeyDecoderLink, SpacedBytesStayTogether) {
    for (const Spaced& row : spaced_rows()) {
        for (uint64_t gap : {0, 15, 25, 29}) {
            SCOPED_TRACE(std::string(row.name) + " " + escaped(row.bytes) + ", " + std::to_string(gap) + " ms apart");
            EXPECT_TRUE(keys_are(decode_over(row.bytes, {.gap_ms = gap}, row.options), then_x(row.keys)));
        }
    }
}

// A wait counts from the last byte: a pending sequence may take far longer than the wait from its first byte.
TEST(KeyDecoderLink, TheWaitCountsFromTheLastByte) {
    KeyDecoder decoder = make_decoder({});
    std::vector<Decoded> out;
    const std::string bytes = "\x1b[1;2D";
    uint64_t now = 0;
    for (char b : bytes) {
        uint64_t deadline = 0;
        if (key_decoder_pending(decoder, deadline)) {
            EXPECT_EQ(deadline, now + ESCAPE_WAIT_MS);
        }
        now += ESCAPE_WAIT_MS - 1;
        feed(decoder, std::string(1, b), now, out);
    }
    EXPECT_TRUE(keys_are(out, {with(LEFT, SHIFT)}));
}

// A sequence that stalls once it has begun, at any byte and for any time up to TAIL_WAIT_MS, is dropped with all
// of its tail; the key after it arrives. The slow tail of Home, Delete or Shift+Left never reaches the line.
TEST(KeyDecoderLink, AStalledSequenceIsDroppedWithItsTail) {
    const std::vector<Spaced> rows = {
        {"home", "\x1b[1~", {}},
        {"delete", "\x1b[3~", {}},
        {"shift+left", "\x1b[1;2D", {}},
        {"alt+up (rxvt-unicode)", "\x1b\x1b[1;5A", {}},
        {"kitty event", "\x1b[97;5u", {}, {.kitty = true}},
        {"unknown sequence with an intermediate", "\x1b[1 q", {}},
        {"X10 mouse report", "\x1b[M !!", {}},
        {"SGR mouse report", "\x1b[<0;10;5M", {}},
        {"colour answer", "\x1b]11;rgb:0000/0000/0000\x1b\\", {}},
        {"version answer", "\x1bP>|term\x1b\\", {}},
        {"device attributes, not asked for", "\x1b[?62;22c", {}},
    };
    for (const Spaced& row : rows) {
        size_t begun = row.bytes[1] == '\x1b' ? 4 : 3;  // ESC [ and one more byte (behind an ESC for Alt)
        for (size_t at = begun; at < row.bytes.size(); ++at) {
            for (uint64_t stall : {uint64_t{31}, uint64_t{200}, uint64_t{TAIL_WAIT_MS}}) {
                SCOPED_TRACE(std::string(row.name) + " " + escaped(row.bytes) + ", " + std::to_string(stall) +
                             " ms before byte " + std::to_string(at));
                Link link{.gap_ms = 10, .stall_at = at, .stall_ms = stall};
                EXPECT_TRUE(keys_are(decode_over(row.bytes, link, row.options), {LETTER_X}));
            }
        }
    }
}

// Before a sequence has begun, a stall leaves what came as typed (the lone Escape, Alt+[); and a tail that comes
// longer than TAIL_WAIT_MS after the rest is typed too: so a sequence cut short for good swallows no later keys.
TEST(KeyDecoderLink, WhatStallsBeforeASequenceBeginsOrLongAfterIsTyped) {
    const std::vector<Case> cases = {
        {"ESC, then [A", "\x1b[A", {ESCAPE, BRACKET, CAPITAL_A, LETTER_X}},
        {"ESC [, then A", "\x1b[A", {with(BRACKET, ALT), CAPITAL_A, LETTER_X}},
        {"ESC [ 1 ; 2, then D long after", "\x1b[1;2D", {CAPITAL_D, LETTER_X}},
    };
    const size_t stall_at[] = {1, 2, 5};
    const uint64_t stall_ms[] = {31, 31, TAIL_WAIT_MS + ESCAPE_WAIT_MS + 1};
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        Link link{.gap_ms = 10, .stall_at = stall_at[i], .stall_ms = stall_ms[i]};
        EXPECT_TRUE(keys_are(decode_over(cases[i].bytes, link), cases[i].keys));
    }
}

// The answers to the program's own queries are read whole however their bytes are spaced, within ANSWER_WAIT_MS
// of the queries, even where nothing else would wait (after the ESC, after ESC [).
TEST(KeyDecoderLink, TheAnswersToTheProgramsQueriesAreReadWhole) {
    const std::vector<Case> answers = {
        {"device attributes", "\x1b[?62;22c", {answer(DecodedKind::DeviceAttributes, 62)}},
        {"keyboard flags, then device attributes",
         "\x1b[?31u\x1b[?62c",
         {answer(DecodedKind::KittyFlags, 31), answer(DecodedKind::DeviceAttributes, 62)}},
    };
    for (const Case& c : answers) {
        for (uint64_t gap : {40, 100}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(gap) + " ms apart");
            Link link{.gap_ms = gap, .answer_expected = true};
            EXPECT_TRUE(keys_are(decode_over(c.bytes, link), then_x(c.keys)));
        }
        for (size_t at = 1; at < c.bytes.size(); ++at) {
            SCOPED_TRACE(std::string(c.name) + ", 900 ms before byte " + std::to_string(at));
            Link link{.gap_ms = 5, .stall_at = at, .stall_ms = 900, .answer_expected = true};
            EXPECT_TRUE(keys_are(decode_over(c.bytes, link), then_x(c.keys)));
        }
    }
}

// While the answer is awaited a lone ESC waits for it too: typed before the answer, it stays the Escape key.
// Once the answer is read, or ANSWER_WAIT_MS after the queries, an ESC waits no longer than ever.
TEST(KeyDecoderLink, AnEscapeWhileTheAnswerIsAwaited) {
    KeyDecoder decoder = make_decoder({});
    std::vector<Decoded> out;
    key_decoder_expect_answer(decoder, START_MS);
    feed(decoder, "\x1b", START_MS + 10, out);
    uint64_t deadline = 0;
    ASSERT_TRUE(key_decoder_pending(decoder, deadline));
    EXPECT_EQ(deadline, START_MS + ANSWER_WAIT_MS);
    feed(decoder, "\x1b[?62;22c", START_MS + 400, out);
    EXPECT_TRUE(keys_are(out, {ESCAPE, answer(DecodedKind::DeviceAttributes, 62)}));
    out.clear();
    feed(decoder, "\x1b", START_MS + 500, out);
    ASSERT_TRUE(key_decoder_pending(decoder, deadline));
    EXPECT_EQ(deadline, START_MS + 500 + ESCAPE_WAIT_MS);

    // A terminal that never answers: the Escape comes when the answer is no longer awaited, and the next one at once.
    decoder = make_decoder({});
    out.clear();
    key_decoder_expect_answer(decoder, START_MS);
    feed(decoder, "\x1b", START_MS + 10, out);
    key_decoder_expire(decoder, START_MS + ANSWER_WAIT_MS - 1, out);
    EXPECT_TRUE(out.empty());
    key_decoder_expire(decoder, START_MS + ANSWER_WAIT_MS, out);
    EXPECT_TRUE(keys_are(out, {ESCAPE}));
    feed(decoder, "\x1b", START_MS + ANSWER_WAIT_MS + 100, out);
    ASSERT_TRUE(key_decoder_pending(decoder, deadline));
    EXPECT_EQ(deadline, START_MS + ANSWER_WAIT_MS + 100 + ESCAPE_WAIT_MS);

    // What cannot begin an answer waits as ever, answer or not.
    decoder = make_decoder({});
    key_decoder_expect_answer(decoder, START_MS);
    feed(decoder, "\x1b[1", START_MS + 10, out);
    ASSERT_TRUE(key_decoder_pending(decoder, deadline));
    EXPECT_EQ(deadline, START_MS + 10 + ESCAPE_WAIT_MS);
}

TEST(KeyDecoderLink, ControlStringsAreDroppedWhole) {
    const std::string long_text(10000, 'a');
    check_cases({
        {"colour answer ended by ST", "\x1b]11;rgb:0000/0000/0000\x1b\\x", {LETTER_X}},
        {"colour answer ended by BEL", "\x1b]11;rgb:ffff/ffff/ffff\x07x", {LETTER_X}},
        {"title with a backslash and bytes 80-FF", "\x1b]2;a\\b \xc3\xa9\x07x", {LETTER_X}},
        {"version answer", "\x1bP>|term 1.0\x1b\\x", {LETTER_X}},
        {"BEL does not end a device control string", "\x1bP1$r0m\x07more\x1b\\x", {LETTER_X}},
        {"application program command", "\x1b_Gi=1;OK\x1b\\x", {LETTER_X}},
        {"privacy message", "\x1b^private\x1b\\x", {LETTER_X}},
        {"start of string", "\x1bXstring\x1b\\x", {LETTER_X}},
        {"a control byte breaks it off and arrives", "\x1b]0;a\rb\tx", {ENTER, LETTER_B, TAB, LETTER_X}},
        {"so does DEL", "\x1bP>|t\x7fx", {BACKSPACE, LETTER_X}},
        {"empty, ended by ST", "\x1b]\x1b\\x", {LETTER_X}},
        {"empty, ended by BEL", "\x1b]\x07x", {LETTER_X}},
        {"empty device control string", "\x1bP\x1b\\x", {LETTER_X}},
        {"longer than anything kept", "\x1b]0;" + long_text + "\x07x", {LETTER_X}},
        {"CAN cancels it", "\x1b]11;rgb\x18x", {LETTER_X}},
        {"SUB cancels it", "\x1bP>|te\x1ax", {LETTER_X}},
        {"an ESC inside breaks it off and begins a key", "\x1b]11;rgb\x1b[A", {UP}},
        {"keys around it", "a\x1b]11;x\x07\x1b[Bb", {LETTER_A, DOWN, LETTER_B}},
        {"two in a row", "\x1b]11;x\x07\x1bP>|t\x1b\\x", {LETTER_X}},
        {"an Escape typed before one", "\x1b\x1b]0;t\x07x", {ESCAPE, LETTER_X}},
        {"the introducer alone is Alt with it", "\x1b]", {{0xDD, 0x1B, ']', ALT}}},
        {"alt+shift+p twice", "\x1bP\x1bP", {{'P', 0x19, 'P', SHIFT | ALT}, {'P', 0x19, 'P', SHIFT | ALT}}},
        {"alt+_ then Escape", "\x1b_\x1b", {{0xBD, 0x0C, '_', SHIFT | ALT}, ESCAPE}},
        {"alt+] then Enter", "\x1b]\r", {{0xDD, 0x1B, ']', ALT}, ENTER}},
    });
    check_cases(
        {
            {"with UTF-8 text", "\x1b]2;\xe2\x96\x91\xc3\xa9\x1b\\x", {LETTER_X}},
            {"cut off by an ESC in UTF-8 mode", "\x1b]2;\xe2\x96\x1b[A", {UP}},
        },
        {.utf8 = true});
}

TEST(KeyDecoderLink, MouseReportsAreDroppedWhole) {
    const std::vector<Case> cases = {
        {"X10 press at 1,1", "\x1b[M !!x", {LETTER_X}},
        {"X10 release far out", "\x1b[M#\xff\xffx", {LETTER_X}},
        {"X10 report whose bytes look like a key", "\x1b[M`AAx", {LETTER_X}},
        {"two X10 reports", "\x1b[M !!\x1b[M#!!x", {LETTER_X}},
        {"a control byte breaks one off and arrives", "\x1b[M !\rx", {ENTER, LETTER_X}},
        {"SGR press", "\x1b[<0;10;5Mx", {LETTER_X}},
        {"SGR release", "\x1b[<0;10;5mx", {LETTER_X}},
        {"rxvt-unicode report", "\x1b[32;10;5Mx", {LETTER_X}},
    };
    check_cases(cases);
    check_cases(cases, {.utf8 = true});
}

}  // namespace
