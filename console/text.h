// The byte string every name, price and answer of the game is held in, and the services' outcome code.
#pragma once

#include <string>

// A byte string with an explicit length; bytes are characters of the console's code page, 0 to 255.
using Text = std::string;

// Outcome of the last service operation that records one: 0 success, 1 illegal request, 4 out of memory.
// Services record it and carry on; nothing reads it to change course.
extern int service_outcome;

constexpr int OUTCOME_SUCCESS = 0;
constexpr int OUTCOME_ILLEGAL_REQUEST = 1;
constexpr int OUTCOME_OUT_OF_MEMORY = 4;
