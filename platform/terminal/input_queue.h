// The key records a VT console has read and the program has not yet taken: first in, first out, and bounded, so that
// keys typed faster than the program takes them cost a fixed amount of memory.
#pragma once

#include <cstddef>
#include <deque>

#include "platform/platform.h"

namespace terminal {

// Key records kept; a record queued beyond it drops the oldest.
constexpr size_t INPUT_QUEUE_LIMIT = 1024;

struct InputQueue {
    std::deque<platform::InputRecord> records;  // oldest first
};

// Queues a record; a full queue drops its oldest first.
void input_queue_push(InputQueue& queue, const platform::InputRecord& record);

// The oldest record, left queued; false when none waits.
bool input_queue_peek(const InputQueue& queue, platform::InputRecord& record);

// Takes the oldest record; false when none waits.
bool input_queue_take(InputQueue& queue, platform::InputRecord& record);

inline bool input_queue_empty(const InputQueue& queue) { return queue.records.empty(); }

}  // namespace terminal
