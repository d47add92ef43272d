// Drives the screen primitives the way the console services do (clear, text at the cursor, line ends, scrolling),
// and a fixture that puts the fake operating system behind the terminal layer.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tests/posix/fake_os.h"
#include "tests/terminal/screen_emulator.h"

namespace driver {

inline platform::ScreenBufferInfo info() {
    platform::ScreenBufferInfo result{};
    EXPECT_TRUE(platform::get_screen_buffer_info(result));
    return result;
}

// Blanks every row, bottom first, and puts the cursor in the top-left cell.
inline void clear_screen() {
    platform::ScreenBufferInfo now = info();
    for (int row = now.size.y - 1; row >= 0; --row) {
        platform::Coord start{0, static_cast<int16_t>(row)};
        platform::fill_output_attribute(7, now.size.x, start);
        platform::fill_output_character(' ', now.size.x, start);
    }
    platform::set_cursor_position({0, 0});
}

// Writes text at the cursor within its row and moves the cursor behind it.
inline void write_text(const std::string& text) {
    platform::ScreenBufferInfo now = info();
    platform::write_output_cells(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()),
                                 now.cursor, 7);
    int column = now.cursor.x + static_cast<int>(text.size());
    if (column > now.size.x - 1) column = now.size.x - 1;
    platform::set_cursor_position({static_cast<int16_t>(column), now.cursor.y});
}

// Scrolls the whole buffer up by n rows, as the console does when text runs past the bottom.
inline void scroll_up(int n) {
    platform::ScreenBufferInfo now = info();
    platform::Rect source{0, static_cast<int16_t>(n), static_cast<int16_t>(now.size.x - 1),
                          static_cast<int16_t>(now.size.y - 1)};
    platform::scroll_screen_buffer(source, {0, 0}, {' ', 7});
}

// A line end: column 1 of the next row, scrolling on the bottom row.
inline void line_end() {
    platform::ScreenBufferInfo now = info();
    if (now.cursor.y == now.size.y - 1) {
        scroll_up(1);
        platform::set_cursor_position({0, now.cursor.y});
    } else {
        platform::set_cursor_position({0, static_cast<int16_t>(now.cursor.y + 1)});
    }
}

inline void print_line(const std::string& text) {
    write_text(text);
    line_end();
}

// Everything gathered reaches the terminal (the layer flushes before it waits).
inline void flush() { platform::wait_for_input(0); }

// Output written since the last call.
inline std::string take_output() {
    std::string written = fake::fake().output;
    fake::fake().output.clear();
    return written;
}

inline size_t count_of(const std::string& haystack, const std::string& needle) {
    size_t count = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++count;
    return count;
}

}  // namespace driver

class PosixTerminal : public ::testing::Test {
protected:
    void SetUp() override { fake::install(); }
    void TearDown() override { fake::uninstall(); }
};
