// The bounded queue of key records every VT console keeps between reading keys and the program taking them.
#include "platform/terminal/input_queue.h"

namespace terminal {

void input_queue_push(InputQueue& queue, const platform::InputRecord& record) {
    if (queue.records.size() >= INPUT_QUEUE_LIMIT) queue.records.pop_front();
    queue.records.push_back(record);
}

bool input_queue_peek(const InputQueue& queue, platform::InputRecord& record) {
    if (queue.records.empty()) return false;
    record = queue.records.front();
    return true;
}

bool input_queue_take(InputQueue& queue, platform::InputRecord& record) {
    if (!input_queue_peek(queue, record)) return false;
    queue.records.pop_front();
    return true;
}

}  // namespace terminal
