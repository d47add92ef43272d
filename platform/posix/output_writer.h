// Writing gathered output to standard output in as few write calls as possible.
//
// A failed write never blocks the program for long and never spins: interrupted writes are retried, a full pipe is
// waited for with a bound, and a write that takes nothing or fails drops what is left of the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/terminal/output_buffer.h"

namespace posix {

// How long a write waits for a full pipe or terminal to take bytes again, and how often, before it gives up.
constexpr int WRITE_STALL_WAIT_MS = 1000;
constexpr int WRITE_STALL_LIMIT = 8;

using terminal::OutputBuffer;

// Writes every byte of the range, continuing after partial writes; false when the rest had to be dropped.
bool write_all(int fd, const uint8_t* bytes, size_t count);

// Writes the pending bytes to standard output; false when some were dropped. The buffer is empty afterwards either way.
bool output_flush(OutputBuffer& buffer);

// Writes the pending bytes when the buffer has grown to its capacity; false when some were dropped.
bool output_flush_if_full(OutputBuffer& buffer);

}  // namespace posix
