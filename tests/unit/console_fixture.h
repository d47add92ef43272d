// A test fixture that starts each test on a fresh in-memory console with the console services back at program start.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/line_editor_testing.h"
#include "console/line_input.h"
#include "console/line_input_testing.h"
#include "console/screen.h"
#include "console/screen_testing.h"
#include "platform/memory/memory_console.h"

// A fresh console of width x height cells, the window over rows window_top to window_bottom, and services that have
// not been used yet.
inline void reset_console(int width, int height, int window_top, int window_bottom,
                          uint16_t attributes = platform::DEFAULT_ATTRIBUTES) {
    memory_console::reset(width, height, window_top, window_bottom, attributes);
    screen_reset_state();
    line_input_reset_state();
    line_editor_reset_state();
}

class ConsoleFixture : public ::testing::Test {
protected:
    void SetUp() override { reset_console(80, 25, 0, 24); }

    static memory_console::State& console() { return memory_console::state(); }

    // Writes the bytes through the screen layer, as the line input does.
    static void write(const std::string& bytes, bool force = false) {
        console_write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), force);
    }

    // Puts text into buffer row y from column 0, straight into the cells.
    static void put_row(int y, const std::string& text, uint16_t attributes = platform::DEFAULT_ATTRIBUTES) {
        for (size_t x = 0; x < text.size(); ++x) {
            console().cells[static_cast<size_t>(y) * console().width + x] =
                platform::CharCell{static_cast<uint8_t>(text[x]), attributes};
        }
    }

    static void expect_cursor_at(int x, int y) {
        EXPECT_EQ(console().cursor.x, x);
        EXPECT_EQ(console().cursor.y, y);
    }
};
