// Output gathered in memory until the console writes it at once: one write per flush, however much was drawn.
#pragma once

#include <cstddef>

#include "platform/terminal/terminal_sequences.h"

namespace terminal {

// Past this many pending bytes the console writes them before gathering more.
constexpr size_t OUTPUT_BUFFER_CAPACITY = size_t{64} * 1024;

struct OutputBuffer {
    Bytes pending;  // bytes not yet written
};

inline bool output_buffer_full(const OutputBuffer& buffer) { return buffer.pending.size() >= OUTPUT_BUFFER_CAPACITY; }

}  // namespace terminal
