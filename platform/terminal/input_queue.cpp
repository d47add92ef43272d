// The bounded queue of key records every VT console keeps between reading keys and the program taking them.
#include "platform/terminal/input_queue.h"

namespace terminal {

void input_queue_push(InputQueue& queue, const platform::InputRecord& record) {
    if (queue.count == INPUT_QUEUE_LIMIT) {
        queue.first = (queue.first + 1) % INPUT_QUEUE_LIMIT;
        --queue.count;
    }
    queue.records[(queue.first + queue.count) % INPUT_QUEUE_LIMIT] = record;
    ++queue.count;
}

bool input_queue_peek(const InputQueue& queue, platform::InputRecord& record) {
    if (queue.count == 0) return false;
    record = queue.records[queue.first];
    return true;
}

bool input_queue_take(InputQueue& queue, platform::InputRecord& record) {
    if (!input_queue_peek(queue, record)) return false;
    queue.first = (queue.first + 1) % INPUT_QUEUE_LIMIT;
    --queue.count;
    return true;
}

}  // namespace terminal
