// Start-up and shut-down: the number environment, the whole-number conversions it implies, and the orderly end.
#pragma once

#include <cstdint>

// Sets rounding to nearest with ties to even and masks every floating-point exception. Runs once, first.
void init_services();

// Runs the registered exit steps (last registered first) and ends the process with the status.
[[noreturn]] void end_program(int32_t status);

// A real to a whole number, rounding to nearest with ties to even; NaN, infinities and values outside the width
// give the most negative value of the width.
int64_t round_to_int64(double value);
int32_t round_to_int32(double value);
