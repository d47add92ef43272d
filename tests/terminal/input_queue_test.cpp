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
    EXPECT_EQ(queue.count, terminal::INPUT_QUEUE_LIMIT);  // up to the limit, nothing is dropped
    terminal::input_queue_push(queue, numbered(terminal::INPUT_QUEUE_LIMIT));
    terminal::input_queue_push(queue, numbered(terminal::INPUT_QUEUE_LIMIT + 1));
    EXPECT_EQ(queue.count, terminal::INPUT_QUEUE_LIMIT);
    // Records 0 and 1 went; the rest come out in order, the newest last, across the ring's end.
    platform::InputRecord record{};
    for (size_t expected = 2; expected <= terminal::INPUT_QUEUE_LIMIT + 1; ++expected) {
        ASSERT_TRUE(terminal::input_queue_take(queue, record));
        ASSERT_EQ(record.key.virtual_key_code, expected);
    }
    EXPECT_TRUE(terminal::input_queue_empty(queue));
}

TEST(InputQueueTest, RecordsPushedAndTakenAroundTheRingKeepTheirOrder) {
    // Three records in and two out at a time: the ring's start and end pass its last slot many times over.
    terminal::InputQueue queue;
    platform::InputRecord record{};
    size_t pushed = 0;
    size_t taken = 0;
    while (pushed < 3 * terminal::INPUT_QUEUE_LIMIT) {
        for (int i = 0; i < 3 && queue.count < terminal::INPUT_QUEUE_LIMIT; ++i) {
            terminal::input_queue_push(queue, numbered(pushed++ % 60000));
        }
        for (int i = 0; i < 2; ++i) {
            if (!terminal::input_queue_take(queue, record)) break;
            ASSERT_EQ(record.key.virtual_key_code, taken++ % 60000);
        }
    }
    while (terminal::input_queue_take(queue, record)) ASSERT_EQ(record.key.virtual_key_code, taken++ % 60000);
    EXPECT_EQ(taken, pushed);
    EXPECT_GT(pushed, 2 * terminal::INPUT_QUEUE_LIMIT);
}

}  // namespace
