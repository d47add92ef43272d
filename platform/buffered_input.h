// Standard input read as a stream through a buffer, apart from the system call that fills it: each console that reads
// redirected input (POSIX, Windows) brings its own read and its own buffer size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct BufferedInput {
    std::vector<uint8_t> bytes;  // made at the first read
    size_t position = 0;         // the next byte to hand out
    size_t length = 0;           // bytes the last read gave
    bool ended = false;          // a read gave the end (or failed): no read is made again
};

// The next raw byte, -1 at the end. When the buffer is used up, read(bytes, capacity) fills it and gives how many
// bytes it took; 0 or less is the end of the input, for good.
template <typename Read>
int buffered_next(BufferedInput& input, size_t capacity, Read&& read) {
    if (input.position < input.length) return input.bytes[input.position++];
    if (input.ended) return -1;
    if (input.bytes.empty()) input.bytes.resize(capacity);
    const long long count = read(input.bytes.data(), input.bytes.size());
    if (count <= 0) {
        input.ended = true;
        return -1;
    }
    input.length = static_cast<size_t>(count);
    input.position = 1;
    return input.bytes[0];
}

}  // namespace platform
