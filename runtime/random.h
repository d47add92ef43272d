// The random source of the hunt: a 24-bit linear congruential generator that starts from the same state every run.
#pragma once

// argument > 0 or NaN: one step; +0 or -0: the last result again; < 0: reseed from its bits, then one step.
// The result is state / 2^24, in [0, 1).
double next_random(float argument);
