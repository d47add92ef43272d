// Writing gathered output to standard output in as few write calls as possible.
//
// A failed write never blocks the program for long and never spins: interrupted writes are retried (unless the
// predicate given says to give up), a full pipe is waited for with a bound, and a write that takes nothing or fails
// drops what is left of the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/terminal/output_buffer.h"

namespace posix {

// How long a write waits for a full pipe or terminal to take bytes again, and how often, before it gives up.
constexpr int WRITE_STALL_WAIT_MS = 1000;
constexpr int WRITE_STALL_LIMIT = 8;

using terminal::OutputBuffer;

// Sets what a write or wait interrupted by a signal asks before it goes on: true means give up and drop the rest
// (a signal is waiting for the main thread, which must get to act on it). Null: always go on.
void output_writer_give_up_when(bool (*interrupted_for_good)());

// Writes every byte of the range, continuing after partial writes; false when the rest had to be dropped.
// Async-signal-safe when the predicate is.
bool output_writer_write_all(int fd, const uint8_t* bytes, size_t count);

// Writes the pending bytes to standard output; false when some were dropped. The buffer is empty afterwards either way.
bool output_writer_flush(OutputBuffer& buffer);

// Writes the pending bytes when the buffer has grown to its capacity; false when some were dropped.
bool output_writer_flush_if_full(OutputBuffer& buffer);

}  // namespace posix
