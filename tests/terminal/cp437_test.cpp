// Checks the code page 437 glyph table and its reverse lookup.
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace {

using platform::Cp437ToUnicodeTable;
using platform::unicode_to_cp437;

TEST(Cp437, EveryByteGlyphMapsBackToTheByte) {
    for (int byte = 0; byte < 256; ++byte) {
        EXPECT_EQ(unicode_to_cp437(Cp437ToUnicodeTable[byte]), byte) << "byte " << byte;
    }
}

TEST(Cp437, GlyphsOfSelectedBytes) {
    struct Row {
        int byte;
        uint16_t code_point;
    };
    // clang-format off
    const Row rows[] = {
        {0x00, 0x0000}, {0x01, 0x263A}, {0x0A, 0x25D9}, {0x10, 0x25BA}, {0x11, 0x25C4}, {0x1F, 0x25BC},
        {0x20, 0x0020}, {0x41, 0x0041}, {0x7E, 0x007E}, {0x7F, 0x2302}, {0x80, 0x00C7}, {0x82, 0x00E9},
        {0x9E, 0x20A7}, {0xB0, 0x2591}, {0xC5, 0x253C}, {0xDB, 0x2588}, {0xE1, 0x00DF}, {0xEC, 0x221E},
        {0xFE, 0x25A0}, {0xFF, 0x00A0},
    };
    // clang-format on
    for (const Row& row : rows) {
        EXPECT_EQ(Cp437ToUnicodeTable[row.byte], row.code_point) << "byte " << row.byte;
    }
}

TEST(Cp437, ReverseLookupOfInputCodePoints) {
    struct Row {
        uint32_t code_point;
        int byte;
    };
    // clang-format off
    const Row rows[] = {
        // control characters stand for themselves, so key input keeps them
        {0x00, 0x00}, {0x01, 0x01}, {0x08, 0x08}, {0x1B, 0x1B}, {0x1F, 0x1F}, {0x7F, 0x7F},
        // glyphs
        {0x263A, 0x01}, {0x2302, 0x7F}, {0x00E9, 0x82}, {0x00A0, 0xFF}, {0x2588, 0xDB}, {0x25BA, 0x10},
        // the Linux console's alternates
        {0x25B6, 0x10}, {0x25C0, 0x11}, {0x03B2, 0xE1},
        // not in the code page
        {0x0080, -1}, {0x009B, -1}, {0x00A4, -1}, {0x20AC, -1}, {0x0416, -1}, {0xFFFD, -1}, {0x1F600, -1},
        {0x110000, -1}, {0xFFFFFFFF, -1},
    };
    // clang-format on
    for (const Row& row : rows) {
        EXPECT_EQ(unicode_to_cp437(row.code_point), row.byte) << std::hex << "U+" << row.code_point;
    }
}

}  // namespace
