// Start-up and shut-down: the number environment, the whole-number conversions and the orderly end.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/memory/memory_console.h"
#include "runtime/lifecycle.h"

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
constexpr int64_t INT64_LOWEST = std::numeric_limits<int64_t>::min();
constexpr int32_t INT32_LOWEST = std::numeric_limits<int32_t>::min();

// Ties separate this from rounding half up: 2.5 gives 2 and 3.5 gives 4. Doubles near 1e15 are
// 0.125 apart, so 1e15 + 0.5 is an exact tie and goes down to the even 1e15, while 1e15 + 1.5 goes
// up to 1e15 + 2.
TEST(LifecycleTest, RoundingGoesToNearestWithTiesToEven) {
    struct Row {
        double value;
        int64_t expected;
    };
    const Row rows[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-0.5, 0}, {1.4, 1}, {1.6, 2}, {-1.6, -2}, {6.7, 7},
    };
    init_services();
    for (const Row& row : rows) {
        EXPECT_EQ(round_to_int64(row.value), row.expected) << row.value;
        EXPECT_EQ(round_to_int32(row.value), row.expected) << row.value;
    }
    EXPECT_EQ(round_to_int64(1e15 + 0.5), 1000000000000000);
    EXPECT_EQ(round_to_int64(1e15 + 1.5), 1000000000000002);
}

TEST(LifecycleTest, ValuesOutsideTheWidthGiveTheMostNegativeValue) {
    // 0x1p63 is one more than the largest int64_t, so it is the nearest miss on the upper side.
    const double int64_outside[] = {NAN_VALUE, INF, -INF, 1e39, 0x1p63, -0x1p64, 9.3e18};
    for (double value : int64_outside) {
        EXPECT_EQ(round_to_int64(value), INT64_LOWEST) << value;
        // The low 32 bits of the most negative int64_t are zero, so narrowing an out-of-range
        // result gives 0, not INT32_LOWEST.
        EXPECT_EQ(static_cast<uint32_t>(round_to_int64(value)), 0u) << value;
    }
    // The range applies after rounding: 2147483647.5 is a tie that goes to the even 2147483648,
    // which no longer fits.
    const double int32_outside[] = {NAN_VALUE, INF, -INF, 1e39, 2147483648.0, 2147483647.5, -2147483649.0, 1e10};
    for (double value : int32_outside) EXPECT_EQ(round_to_int32(value), INT32_LOWEST) << value;
}

TEST(LifecycleTest, ValuesAtTheEdgesOfTheWidthStillConvert) {
    EXPECT_EQ(round_to_int64(-0x1p63), INT64_LOWEST);
    // The largest double below 2^63, which is 2^63 - 1024.
    EXPECT_EQ(round_to_int64(0x1.fffffffffffffp62), 9223372036854774784);
    EXPECT_EQ(round_to_int32(2147483647.0), 2147483647);
    EXPECT_EQ(round_to_int32(2147483646.5), 2147483646);
    EXPECT_EQ(round_to_int32(-2147483646.5), -2147483646);
    EXPECT_EQ(round_to_int32(-2147483648.4), INT32_LOWEST);  // the lowest value itself, reached by rounding
}

TEST(LifecycleTest, InitServicesRestoresNearestRoundingAndMasksTraps) {
    // Under upward rounding, a conversion that follows the current mode would turn 2.5 into 3.
    std::fesetround(FE_UPWARD);
    init_services();
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_EQ(round_to_int64(2.5), 2);
    // With every exception masked these give an infinity and a NaN instead of a trap.
    volatile double huge = 1e308;
    // volatile keeps the compiler from folding the arithmetic, so it runs under the environment
    // just set.
    volatile double zero = 0.0;
    EXPECT_EQ(huge * huge, INF);
    EXPECT_TRUE(std::isnan(zero / zero));
    EXPECT_EQ(static_cast<float>(huge), std::numeric_limits<float>::infinity());
    // The overflow and the invalid division leave sticky flags that would otherwise carry over
    // into later tests.
    std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(LifecycleTest, EndProgramEndsTheProcessWithTheStatus) {
    for (int32_t status : {0, 3}) {
        try {
            end_program(status);
            // Reached only when no ProgramExit was thrown.
            ADD_FAILURE() << "end_program returned";
        } catch (const memory_console::ProgramExit& exit) {
            EXPECT_EQ(exit.status, status);
        }
    }
}

}  // namespace
