// The random source: its fixed sequence from the start state, the argument rules, reseeding and the full period.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "runtime/random.h"
#include "runtime/random_testing.h"

namespace {

// A result is a state divided by this count. Because it is a power of two, multiplying back is
// exact in a double: 11,837,123 / 2^24 times 2^24 gives 11,837,123 again. That is why the tests
// compare with no tolerance.
constexpr double STATE_COUNT = 16777216.0;  // 2^24

class RandomTest : public ::testing::Test {
protected:
    // The generator's state outlives a single test, so the expected rows hold only if each test
    // begins from the start state.
    void SetUp() override { random_reset_state(); }
};

// The last two fields show the result used as a choice among two or three: 0.5334 * 3 = 1.6, whose
// floor plus 1 is 2.
struct DrawRow {
    uint32_t state;
    double result;
    int two_way;
    int three_way;
};

// The first ten draws of a run, each with a positive argument.
// clang-format off
const DrawRow FIRST_DRAWS[] = {
    {11837123, 0.705547511577606201171875, 2, 3},
    {8949370, 0.53342401981353759765625, 2, 2},
    {9722709, 0.579518616199493408203125, 2, 2},
    {4858052, 0.2895624637603759765625, 1, 1},
    {5065847, 0.301948010921478271484375, 1, 1},
    {12997982, 0.77474009990692138671875, 2, 3},
    {235177, 0.014017641544342041015625, 1, 1},
    {12762824, 0.760723590850830078125, 2, 3},
    {13664875, 0.814490020275115966796875, 2, 3},
    {11895682, 0.70903789997100830078125, 2, 3},
};
// clang-format on

constexpr double START_RESULT = 0.01953125;  // 327,680 / 2^24
constexpr double MINUS_ONE_RESULT = 0.22400701045989990234375;
constexpr uint32_t MINUS_ONE_STATE = 3758214;

TEST_F(RandomTest, FirstTenDrawsFollowTheFixedSequence) {
    for (const DrawRow& row : FIRST_DRAWS) {
        const double r = next_random(1.0f);
        EXPECT_EQ(r, row.result);
        EXPECT_EQ(r * STATE_COUNT, static_cast<double>(row.state));
        EXPECT_EQ(std::floor(r * 2) + 1, row.two_way);
        EXPECT_EQ(std::floor(r * 3) + 1, row.three_way);
    }
}

TEST_F(RandomTest, AnyPositiveArgumentAndNaNStepAlike) {
    // NaN fails an ordered comparison with zero, and one of the NaNs carries a sign bit, so
    // neither may be taken for a negative argument. The smallest denormal still counts as
    // positive, not as zero.
    const float arguments[] = {1.0f,
                               0.001f,
                               1e30f,
                               std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(),
                               std::bit_cast<float>(0xFFC00000u),  // a NaN with the sign bit set
                               std::numeric_limits<float>::denorm_min()};
    int draw = 0;
    // The expected row advances with each argument, so a call that reseeds or fails to step breaks
    // the match.
    for (float argument : arguments) EXPECT_EQ(next_random(argument), FIRST_DRAWS[draw++].result) << argument;
}

TEST_F(RandomTest, ZeroBeforeTheFirstDrawGivesTheStartStateAndChangesNothing) {
    EXPECT_EQ(next_random(0.0f), START_RESULT);
    // Negative zero has its sign bit set but equals zero, so it must repeat the result and not
    // reseed.
    EXPECT_EQ(next_random(-0.0f), START_RESULT);
    EXPECT_EQ(next_random(1.0f), FIRST_DRAWS[0].result);
}

TEST_F(RandomTest, ZeroAfterDrawsRepeatsTheLastResultWithoutStepping) {
    for (int draw = 0; draw < 3; ++draw) next_random(1.0f);
    for (int repeat = 0; repeat < 3; ++repeat) {
        EXPECT_EQ(next_random(0.0f), FIRST_DRAWS[2].result);
        EXPECT_EQ(next_random(-0.0f), FIRST_DRAWS[2].result);
    }
    EXPECT_EQ(next_random(1.0f), FIRST_DRAWS[3].result);
}

TEST_F(RandomTest, MinusOneReseedsToTheSameStateWhateverCameBefore) {
    EXPECT_EQ(next_random(-1.0f), MINUS_ONE_RESULT);
    // The state here is already 3,758,214. Getting it again shows that the reseed does not mix in
    // the old state.
    EXPECT_EQ(next_random(-1.0f) * STATE_COUNT, MINUS_ONE_STATE);
    for (int draw = 0; draw < 7; ++draw) next_random(1.0f);
    EXPECT_EQ(next_random(-1.0f), MINUS_ONE_RESULT);
    // The next positive draw continues from state 3,758,214.
    EXPECT_EQ(next_random(1.0f) * STATE_COUNT, 601393.0);
    EXPECT_EQ(next_random(0.0f) * STATE_COUNT, 601393.0);
}

TEST_F(RandomTest, OtherNegativeArgumentsReseedFromTheirBitPattern) {
    // In both rows the top byte of the pattern ends up in the low byte: 0xFF800000 leaves 0x800000
    // and gains 0xFF.
    struct Row {
        float argument;
        uint32_t state;
    };
    const Row rows[] = {
        {-std::numeric_limits<float>::infinity(), 9066438},  // 0xFF800000 -> 0x8000FF, then a step
        {-0.5f, 12146822},                                   // 0xBF000000 -> 0xBF, then a step
    };
    for (const Row& row : rows) {
        // A draw in front moves the state, so the expected value cannot depend on the start state.
        next_random(1.0f);
        EXPECT_EQ(next_random(row.argument) * STATE_COUNT, row.state) << row.argument;
    }
}

// Over one whole cycle every state occurs exactly once, no result reaches 1, and the cycle ends where it began.
TEST_F(RandomTest, FullPeriodVisitsEveryStateOnceAndNeverReturnsOne) {
    std::vector<uint8_t> seen(1u << 24, 0);
    double largest = 0;
    int repeats = 0;
    for (uint32_t draw = 0; draw < (1u << 24); ++draw) {
        const double r = next_random(1.0f);
        const double scaled = r * STATE_COUNT;
        // These checks come before the indexing and end the test on failure, so the index below is
        // a whole number from 0 to 16,777,215.
        ASSERT_EQ(scaled, std::floor(scaled));
        ASSERT_LT(r, 1.0);
        ASSERT_GE(r, 0.0);
        uint8_t& mark = seen[static_cast<uint32_t>(scaled)];
        if (mark) ++repeats;
        mark = 1;
        if (r > largest) largest = r;
    }
    // As many draws as there are states, with no repeat, means that no state was missed.
    EXPECT_EQ(repeats, 0);
    EXPECT_EQ(largest, 16777215.0 / STATE_COUNT);
    EXPECT_EQ(next_random(0.0f), START_RESULT);
    EXPECT_EQ(next_random(1.0f), FIRST_DRAWS[0].result);
}

}  // namespace
