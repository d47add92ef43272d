// The text-value rules: text to number, capitals, and the byte-wise order of texts.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "console/text_values.h"

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

struct NumberRow {
    Text text;
    double expected;
};

TEST(TextValuesTest, ParseNumberReadsTheDecimalForm) {
    // The longest valid beginning counts and the rest is ignored. An exponent letter without
    // digits is dropped, so "1e+" is 1, and D works like E. Blanks may lead but not split a
    // number: "- 5" has no digit after its sign and gives 0.
    const NumberRow rows[] = {
        {"1", 1},    {"2", 2},   {" 7", 7},      {"2.5", 2.5},      {"abc", 0},    {"1e1", 10}, {"1D1", 10},
        {"1d1", 10}, {"", 0},    {"   ", 0},     {"1 2", 1},        {"3abc", 3},   {"-1", -1},  {".5", 0.5},
        {"1e", 1},   {"1e+", 1}, {"1ex", 1},     {"-.5e-1", -0.05}, {"+4", 4},     {"5.", 5},   {".", 0},
        {"-", 0},    {"- 5", 0}, {"1.2.3", 1.2}, {"12E+2", 1200},   {"2d-1", 0.2}, {"007", 7},  {" \t\n\v\f\r8", 8},
        {"\t9", 9},  {"1,5", 1},
    };
    for (const NumberRow& row : rows) {
        // Values such as -0.05 have no exact binary form, so a few units in the last place are
        // allowed.
        EXPECT_DOUBLE_EQ(parse_number(row.text), row.expected) << '"' << row.text << '"';
    }
}

TEST(TextValuesTest, ParseNumberGivesNoOtherNotationThanTheDecimalOne) {
    // Forms a C library reads (hexadecimal, infinity, not-a-number) read as 0 here.
    const Text texts[] = {"0x3", " 0x3", "0X1p4", "inf", "INF", "-infinity", "nan", "NAN(1)", "e5", "&", "& H3"};
    for (const Text& text : texts) {
        EXPECT_EQ(parse_number(text), 0.0) << '"' << text << '"';
    }
}

TEST(TextValuesTest, ParseNumberBeyondTheDoubleRangeIsInfinite) {
    EXPECT_EQ(parse_number("1e400"), INF);
    EXPECT_EQ(parse_number("-1D400"), -INF);
    EXPECT_EQ(parse_number("1e-400"), 0.0);
    // The largest finite double must not be caught by the overflow rule.
    EXPECT_DOUBLE_EQ(parse_number("1.7976931348623157e308"), std::numeric_limits<double>::max());
}

TEST(TextValuesTest, ParseNumberReadsPrefixedBases) {
    // The digits fill 64 bits, which are read as a signed number: sixteen F digits give -1, and
    // 2^64 + 1 wraps to 1. The largest positive value is rounded to 2^63 as a double, and so is
    // the expected literal, so the two are equal.
    const NumberRow rows[] = {
        {"&H3", 3},
        {"&h3", 3},
        {"&B11", 3},
        {"&b101", 5},
        {"&O3", 3},
        {"&o17", 15},
        {"&HfF", 255},
        {"&H", 0},
        {"&O9", 0},      // no digit of the base
        {"&B102", 2},    // reading stops at the first byte that is no digit of the base
        {"&H1 2", 1},    // a blank stops it as well
        {"  &H10", 16},  // leading blanks are skipped first
        {"&HFFFFFFFFFFFFFFFF", -1},
        {"&H7FFFFFFFFFFFFFFF", 9223372036854775807.0},
        {"&H8000000000000000", -9223372036854775808.0},
        {"&H10000000000000001", 1},  // wraps modulo 2^64
        {"&O1777777777777777777777", -1},
    };
    for (const NumberRow& row : rows) {
        EXPECT_EQ(parse_number(row.text), row.expected) << '"' << row.text << '"';
    }
}

TEST(TextValuesTest, ParseNumberHandlesLongDigitStrings) {
    Text digits(400, '0');
    digits += "25";
    EXPECT_EQ(parse_number(digits), 25.0);
    // The 1 stands at the 351st decimal place, and 1e-351 is below the smallest double. Converting
    // the digits before applying the exponent would give 0 instead of 1.
    EXPECT_EQ(parse_number("0." + Text(350, '0') + "1e351"), 1.0);
}

TEST(TextValuesTest, UpperCaseChangesOnlyTheLettersAToZ) {
    // The rows include the bytes next to both letter ranges, @ and [ as well as ` and {, which
    // must stay. The split literals keep the final a from being read as part of the hexadecimal
    // escape.
    struct Row {
        Text text;
        Text expected;
    };
    // clang-format off
    const Row rows[] = {
        {"", ""},
        {"y", "Y"},
        {"Yes, no!", "YES, NO!"},
        {"az@[`{", "AZ@[`{"},
        {"\x80\xe4\xff" "a", "\x80\xe4\xff" "A"},
        {Text("a\0b", 3), Text("A\0B", 3)},
    };
    // clang-format on
    for (const Row& row : rows) {
        // The copy lets the test check that the argument itself is left unchanged.
        Text original = row.text;
        EXPECT_EQ(upper_case(row.text), row.expected) << row.text;
        EXPECT_EQ(row.text, original);
    }
}

TEST(TextValuesTest, CompareTextOrdersByUnsignedBytesThenLength) {
    // The result is exactly -1, 0 or 1. Byte 0x80 must sort above 0x7F, which a signed char would
    // reverse. Length decides only when one text begins the other, so "ab" still comes before "b".
    struct Row {
        Text a;
        Text b;
        int expected;
    };
    // clang-format off
    const Row rows[] = {
        {"", "", 0},
        {"Y", "Y", 0},
        {"Y", "Y ", -1},
        {"Y ", "Y", 1},
        {"N", "Y", -1},
        {"Y", "N", 1},
        {"", "A", -1},
        {"A", "", 1},
        {"\x80", "\x7f", 1},
        {"\x7f", "\xff", -1},
        {"ab", "b", -1},
        {Text("a\0", 2), "a", 1},
    };
    // clang-format on
    for (const Row& row : rows) {
        EXPECT_EQ(compare_text(row.a, row.b), row.expected) << '"' << row.a << "\" vs \"" << row.b << '"';
    }
}

}  // namespace
