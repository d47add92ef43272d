// Numbers to text and back without printf and strtod: byte for byte what the C library's snprintf writes and
// exactly the double its strtod reads, for the values that decide rounding and layout and for many random ones.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "console/number_text.h"

namespace {

std::string library_text(double value, int digits) {
    char buffer[64];
    // NOLINTNEXTLINE(cert-err33-c): 24 characters at most
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    return buffer;
}

void expect_library_text(double value, int digits) {
    char buffer[GENERAL_TEXT_SIZE];
    const size_t length = format_general(value, digits, buffer);
    // A NaN is written with its sign, as glibc and musl write it; the Windows C library leaves the sign out.
    const std::string expected =
        std::isnan(value) ? (std::signbit(value) ? "-nan" : "nan") : library_text(value, digits);
    ASSERT_EQ(std::string(buffer, length), expected) << "%." << digits << "g of " << library_text(value, 17);
    ASSERT_EQ(buffer[length], '\0');
}

TEST(NumberTextTest, WritesWhatPrintfWritesAtTheEdges) {
    // clang-format off
    constexpr double limits[] = {
        0.0, -0.0, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(), std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
    };
    // Ties (0.5, 2.5, 0.125: exact halves round to even), carries (9.5, 99.99, 999999.5), the switches between the
    // plain and the exponent form (1e-4, 1e-5, 1e6, 1e7 at 7 digits), and the game's money and counts.
    constexpr double values[] = {
        1,       -1,       0.5,      1.5,        2.5,          -2.5,       0.125,     0.375,    9.5,      99.99,
        999999.5, 9999999, 10000000, 1e-4,       0.00012345,   1e-5,       0.000099995, 1e6,     123456.75, 1e7,
        12,      3.25,     1e22,     1e23,       123456789012, 0.1,        1.0 / 3,   2.0 / 3,  1e100,    1e-100,
        1e300,   1e-300,   4.35,     0.15,       1e15 + 0.5,   9007199254740993.0,    5e-324,   2.2250738585072009e-308,
    };
    // clang-format on
    for (int digits = 1; digits <= 17; ++digits) {
        for (double value : limits) expect_library_text(value, digits);
        for (double value : values) {
            expect_library_text(value, digits);
            expect_library_text(-value, digits);
            expect_library_text(static_cast<double>(static_cast<float>(value)), digits);
        }
    }
}

TEST(NumberTextTest, WritesWhatPrintfWritesForRandomValues) {
    std::mt19937_64 random(24);
    for (int i = 0; i < 200000; ++i) {
        const uint64_t bits = random();
        const int digits = static_cast<int>(bits % 17) + 1;
        // Any double; a float, as the game's numbers are; and a short decimal, where ties are common.
        expect_library_text(std::bit_cast<double>(bits), digits);
        expect_library_text(static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(bits >> 7))), 7);
        expect_library_text(static_cast<double>(static_cast<int64_t>(bits % 2000001) - 1000000) / 1000, digits);
    }
}

void expect_library_value(const std::string& text) {
    const double expected = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(std::bit_cast<uint64_t>(decimal_value(text.c_str())), std::bit_cast<uint64_t>(expected))
        << '"' << text << "\" gives " << library_text(decimal_value(text.c_str()), 17) << ", strtod "
        << library_text(expected, 17);
}

TEST(NumberTextTest, ReadsWhatStrtodReadsAtTheEdges) {
    // clang-format off
    const std::string texts[] = {
        "0", "-0", "+0", "0.000", "1", "-1", "12", "0.5", ".5", "5.", "2.5", "123.456e-2", "1e22", "1e23",
        "9007199254740993", "9007199254740993.00000000000000000000001", "9007199254740995",
        "4.9e-324", "2.4703282292062327e-324", "2.4703282292062328e-324", "-1e-350", "1e-99999999999",
        "2.2250738585072011e-308", "2.2250738585072012e-308", "1.7976931348623157e308", "1.7976931348623158e308",
        "1.7976931348623159e308", "1e309", "-1e99999999999999", "000000000000000000000000001.5e0",
        "0.1000000000000000055511151231257827021181583404541015625", "1" + std::string(400, '0') + "e-400",
        "0." + std::string(800, '0') + "1e800", "1" + std::string(900, '0') + "1e-901",
    };
    // clang-format on
    for (const std::string& text : texts) expect_library_value(text);
}

TEST(NumberTextTest, ReadsWhatStrtodReadsForRandomAndHalfwayValues) {
    std::mt19937_64 random(24);
    char buffer[1200];
    for (int i = 0; i < 100000; ++i) {
        const uint64_t bits = random() & ~(uint64_t{1} << 63);
        const double value = std::bit_cast<double>(bits);
        if (!std::isfinite(value)) continue;
        // A double's shortest round trip, and a nearby decimal of 26 digits.
        // NOLINTBEGIN(cert-err33-c): each fits the buffer
        std::snprintf(buffer, sizeof buffer, "%.17g", value);
        expect_library_value(buffer);
        std::snprintf(buffer, sizeof buffer, "-%.25e", value);
        expect_library_value(buffer);
        // The exact halfway point between it and the next double (long double holds it), in all its digits, and
        // a short random decimal.
        const long double halfway = (static_cast<long double>(value) + std::nextafter(value, INFINITY)) / 2;
        std::snprintf(buffer, sizeof buffer, "%.800Le", halfway);
        // NOLINTEND(cert-err33-c)
        expect_library_value(buffer);
        std::string text = std::to_string(random() % 100000000) + "." + std::to_string(random() % 1000) + "e" +
                           std::to_string(static_cast<int>(random() % 700) - 350);
        expect_library_value(text);
    }
}

}  // namespace
