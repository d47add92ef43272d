// The random source of the hunt: a 24-bit linear congruential generator that starts from the same state every run.
#include "runtime/random.h"
#include "runtime/random_testing.h"

#include <bit>
#include <cstdint>

namespace {

constexpr uint32_t RANDOM_START_STATE = 0x50000;  // 327,680
constexpr uint32_t RANDOM_MULTIPLIER = 0xFD43FD;
constexpr uint32_t RANDOM_INCREMENT = 0xC39EC3;
constexpr uint32_t RANDOM_STATE_MASK = 0xFFFFFF;
constexpr double RANDOM_SCALE = 0x1p-24;

// The generator state: 24 bits held in a 32-bit word, one per program.
uint32_t random_state = RANDOM_START_STATE;

// One step of the generator; the 32-bit product and sum wrap, and the low 24 bits are the new state.
void random_step() { random_state = (random_state * RANDOM_MULTIPLIER + RANDOM_INCREMENT) & RANDOM_STATE_MASK; }

// A new state from the bit pattern of a negative argument: its low 24 bits plus its top 8 bits.
void random_reseed(float argument) {
    const uint32_t pattern = std::bit_cast<uint32_t>(argument);
    random_state = ((pattern & RANDOM_STATE_MASK) + (pattern >> 24)) & RANDOM_STATE_MASK;
}

}  // namespace

// Steps for a positive or NaN argument, repeats the last result for either zero, reseeds and steps for a negative
// one; the result is the state scaled exactly into [0, 1).
double next_random(float argument) {
    if (argument < 0.0f) {
        random_reseed(argument);
        random_step();
    } else if (argument != 0.0f) {  // greater than 0, or NaN (which compares unequal to everything)
        random_step();
    }
    return static_cast<double>(random_state) * RANDOM_SCALE;
}

// Puts the generator back to its start-of-run state.
void random_reset_state() { random_state = RANDOM_START_STATE; }
