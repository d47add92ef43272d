// Numbers to text and back without the C library's printf and strtod: a double as "%.*g" writes it (its exact
// decimal value rounded to the digits asked for, half to even), and a decimal read to the nearest double.
#pragma once

#include <cstddef>

// The longest text format_general writes, its terminating NUL included.
constexpr size_t GENERAL_TEXT_SIZE = 32;

// Writes `value` as "%.*g" with `digits` significant digits (1 to 17) into `out` (GENERAL_TEXT_SIZE bytes), ending it
// with a NUL; gives the length. Infinities are "inf", not-a-numbers "nan", each with a "-" when the sign bit is set.
size_t format_general(double value, int digits, char* out);

// The double nearest to `text`, a decimal of the form [+-]digits[.digits][e[+-]digits] with at least one digit
// (ties to even, beyond the largest double infinity, below half the smallest subnormal zero, each with its sign), as
// strtod reads it.
double decimal_value(const char* text);
