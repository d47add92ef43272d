// The bounded key queue every VT console keeps: order, the limit, and the oldest dropped beyond it.
#include <gtest/gtest.h>

#include <cstddef>

#include "platform/terminal/input_queue.h"

namespace {

// A key press whose virtual-key code numbers it, to tell records apart.
platform::InputRecord numbered(size_t number) {
    platform::InputRecord record{};
    record.type = platform::InputEventType::Key;
    record.key.key_down = true;
    record.key.virtual_key_code = static_cast<uint16_t>(number);
    return record;
}

TEST(InputQueueTest, RecordsComeOutInOrderAndPeekLeavesThemQueued) {
    terminal::InputQueue queue;
    platform::InputRecord record{};
    EXPECT_FALSE(terminal::input_queue_peek(queue, record));
    EXPECT_FALSE(terminal::input_queue_take(queue, record));
    for (size_t i = 1; i <= 3; ++i) terminal::input_queue_push(queue, numbered(i));
    ASSERT_TRUE(terminal::input_queue_peek(queue, record));
    EXPECT_EQ(record.key.virtual_key_code, 1);
    for (uint16_t expected = 1; expected <= 3; ++expected) {
        ASSERT_TRUE(terminal::input_queue_take(queue, record));
        EXPECT_EQ(record.key.virtual_key_code, expected);
    }
    EXPECT_TRUE(terminal::input_queue_empty(queue));
}

TEST(InputQueueTest, AFullQueueDropsItsOldestForEachNewRecord) {
    terminal::InputQueue queue;
    for (size_t i = 0; i < terminal::INPUT_QUEUE_LIMIT; ++i) terminal::input_queue_push(queue, numbered(i));
    EXPECT_EQ(queue.records.size(), terminal::INPUT_QUEUE_LIMIT);  // up to the limit, nothing is dropped
    terminal::input_queue_push(queue, numbered(terminal::INPUT_QUEUE_LIMIT));
    terminal::input_queue_push(queue, numbered(terminal::INPUT_QUEUE_LIMIT + 1));
    EXPECT_EQ(queue.records.size(), terminal::INPUT_QUEUE_LIMIT);
    platform::InputRecord record{};
    ASSERT_TRUE(terminal::input_queue_take(queue, record));
    EXPECT_EQ(record.key.virtual_key_code, 2);  // records 0 and 1 went
    EXPECT_EQ(queue.records.back().key.virtual_key_code, terminal::INPUT_QUEUE_LIMIT + 1);
}

}  // namespace
