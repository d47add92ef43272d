// The byte string every name, price and answer of the game is held in, and the services' outcome code.
#pragma once

#include <cstdint>
#include <string>

// A byte string with an explicit length; bytes are characters of the console's code page, 0 to 255.
using Text = std::string;

// The line end every output line ends with: CR LF.
constexpr uint8_t LINE_END[] = {13, 10};

// Outcome of the last service operation that records one: 0 success, 1 illegal request, 4 out of memory.
// Services record it and carry on; nothing reads it to change course.
extern int service_outcome;

constexpr int OUTCOME_SUCCESS = 0;
constexpr int OUTCOME_ILLEGAL_REQUEST = 1;
constexpr int OUTCOME_OUT_OF_MEMORY = 4;
