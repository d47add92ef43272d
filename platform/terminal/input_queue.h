// The key records a VT console has read and the program has not yet taken: first in, first out, and bounded, so that
// keys typed faster than the program takes them cost a fixed amount of memory.
#pragma once

#include <array>
#include <cstddef>

#include "platform/platform.h"

namespace terminal {

// Key records kept; a record queued beyond it drops the oldest.
constexpr size_t INPUT_QUEUE_LIMIT = 1024;

// A ring of INPUT_QUEUE_LIMIT records: `count` of them from `first` on, oldest first; nothing is allocated.
struct InputQueue {
    std::array<platform::InputRecord, INPUT_QUEUE_LIMIT> records{};
    size_t first = 0;
    size_t count = 0;
};

// Queues a record; a full queue drops its oldest first.
void input_queue_push(InputQueue& queue, const platform::InputRecord& record);

// The oldest record, left queued; false when none waits.
bool input_queue_peek(const InputQueue& queue, platform::InputRecord& record);

// Takes the oldest record; false when none waits.
bool input_queue_take(InputQueue& queue, platform::InputRecord& record);

inline bool input_queue_empty(const InputQueue& queue) { return queue.count == 0; }

// The record `index` places after the oldest, left queued (index below queue.count).
inline const platform::InputRecord& input_queue_at(const InputQueue& queue, size_t index) {
    return queue.records[(queue.first + index) % INPUT_QUEUE_LIMIT];
}

}  // namespace terminal
