// Start-up and shut-down: the number environment, the whole-number conversions it implies, and the orderly end.
#include "runtime/lifecycle.h"

#include <cfenv>
#include <cmath>
#include <limits>

#include "platform/platform.h"

// Sets the number environment for the run: the default environment first (on the platforms we ship every
// floating-point exception is masked there, so overflow gives an infinity and an invalid operation a NaN), then
// rounding to nearest with ties to even. Nothing in the program unmasks an exception afterwards.
//
// Precision of intermediate results: on x86-64 all double arithmetic runs on SSE registers with a 53-bit significand
// and there is no switch to a 64-bit one; the game's arithmetic is on small whole numbers, exact either way.
void init_services() {
    std::fesetenv(FE_DFL_ENV);
    std::fesetround(FE_TONEAREST);
    std::feclearexcept(FE_ALL_EXCEPT);
}

// Ends the process with the status; the platform runs the registered exit steps, the last registered first.
void end_program(int32_t status) { platform::exit_process(status); }

// Rounds to nearest with ties to even (the rounding the number environment sets), then checks the range before
// converting, so that NaN, infinities and values outside [-2^63, 2^63) give the most negative value.
int64_t round_to_int64(double value) {
    const double rounded = std::nearbyint(value);
    if (!(rounded >= -0x1p63 && rounded < 0x1p63)) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(rounded);
}

// The same for 32 bits: values outside [-2^31, 2^31) give -2,147,483,648.
int32_t round_to_int32(double value) {
    const double rounded = std::nearbyint(value);
    if (!(rounded >= -0x1p31 && rounded < 0x1p31)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}
