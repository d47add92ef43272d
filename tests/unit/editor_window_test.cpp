// The line editor when the line is taller than the window, and when the window changes size while a line is typed
// (Ctrl+L lays the line out again at the new size): the window's cells, the cursor, the field, and what a key costs.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "tests/unit/editor_fixture.h"

namespace {

namespace mc = memory_console;

struct Key {
    uint16_t scan_code;
    uint16_t virtual_key;
};
const Key HOME{71, platform::VK_HOME}, END{79, platform::VK_END}, LEFT{75, platform::VK_LEFT};

void press(const Key& key, int times = 1) {
    for (int i = 0; i < times; ++i) mc::queue_key(0, key.virtual_key, key.scan_code, platform::ENHANCED_KEY);
}
void type(const std::string& keys) { mc::queue_text(keys); }
void press_ctrl_l() { mc::queue_key(12, 'L', 0x26, platform::LEFT_CTRL_PRESSED); }

// Runs `queue` when the keys queued before it have been taken, as a later paste or key: the keyboard reader's
// buffer holds 511 keys, and the console hands over every waiting key at once.
void later(std::function<void()> queue) { mc::state().when_idle.push_back(std::move(queue)); }

// Types a long text a hundred keys at a time.
void type_long(const std::string& text) {
    for (size_t at = 0; at < text.size(); at += 100) {
        const std::string part = text.substr(at, 100);
        later([part] { type(part); });
    }
}

// Presses a key n times, a hundred at a time.
void press_long(const Key& key, int times) {
    for (int done = 0; done < times; done += 100) {
        const int part = std::min(100, times - done);
        later([key, part] { press(key, part); });
    }
}

const std::string LONG_LINE = std::string(250, 'a') + std::string(250, 'b');

class EditorWindowTest : public EditorFixture {
protected:
    // The window rows of a screen that holds nothing but "? " and `line` laid out from window cell `origin`
    // (counted in cells from the window's top-left; negative when the prompt's row is above the window).
    static std::vector<std::string> laid_out(const std::string& line, long long origin) {
        const int width = console().width;
        const int height = console().window.bottom - console().window.top + 1;
        std::vector<std::string> rows;
        for (int y = 0; y < height; ++y) {
            std::string row;
            for (int x = 0; x < width; ++x) {
                const long long index = static_cast<long long>(y) * width + x - origin;
                char ch = ' ';
                if (index >= -2 && index < 0) ch = "? "[index + 2];
                if (index >= 0 && index < static_cast<long long>(line.size())) ch = line[index];
                row += ch;
            }
            row.erase(row.find_last_not_of(' ') + 1);
            rows.push_back(row);
        }
        return rows;
    }

    static std::vector<std::string> window_rows() {
        std::vector<std::string> rows;
        for (int y = 0; y <= console().window.bottom - console().window.top; ++y)
            rows.push_back(mc::window_row_text(y));
        return rows;
    }

    // The cursor stands at window cell (x, y), on byte `pos` of `line`, and the window shows the line laid out
    // from there, "? " before it and blanks after it, exactly.
    static void expect_window(const std::string& line, size_t pos, int x, int y) {
        expect_cursor_at(x, console().window.top + y);
        const long long cursor = static_cast<long long>(y) * console().width + x;
        EXPECT_EQ(window_rows(), laid_out(line, cursor - static_cast<long long>(pos)));
    }
};

// A line of 500 at 40x10 and at 20x5, the prompt on the bottom row, the line typed in one paste.
struct LongLineCase {
    int width;
    int height;
};

class LongLineTest : public EditorWindowTest, public ::testing::WithParamInterface<LongLineCase> {};

TEST_P(LongLineTest, TheWindowShowsThePartThatHoldsTheEditPosition) {
    const int w = GetParam().width;
    const int h = GetParam().height;
    const int end_x = (2 + 500) % w;  // the line's end cell, on the bottom row after the paste scrolled

    fresh(w, h, h - 1);
    type_long(LONG_LINE);
    EXPECT_FALSE(run_prompt());
    expect_window(LONG_LINE, 500, end_x, h - 1);

    // Home draws the line again from its prompt on the top row: no second copy below.
    fresh(w, h, h - 1);
    type_long(LONG_LINE);
    later([] { press(HOME); });
    EXPECT_FALSE(run_prompt());
    expect_window(LONG_LINE, 0, 2, 0);
    EXPECT_EQ(window_rows()[0], "? " + std::string(w - 2, 'a'));

    // End from there: the line's end on the bottom row again.
    fresh(w, h, h - 1);
    type_long(LONG_LINE);
    later([] { press(HOME); });
    later([] { press(END); });
    EXPECT_FALSE(run_prompt());
    expect_window(LONG_LINE, 500, end_x, h - 1);

    // Left across the top row: the line is drawn again from its prompt on the top row when the byte is in the
    // line's first window of rows, else with the byte on the bottom row and the rows before it above.
    const size_t top_first = 500 - static_cast<size_t>((h - 1) * w + end_x);  // byte in the top-left cell
    fresh(w, h, h - 1);
    type_long(LONG_LINE);
    press_long(LEFT, static_cast<int>(500 - top_first));
    EXPECT_FALSE(run_prompt());
    expect_window(LONG_LINE, top_first, 0, 0);
    fresh(w, h, h - 1);
    type_long(LONG_LINE);
    press_long(LEFT, static_cast<int>(500 - top_first) + 1);
    EXPECT_FALSE(run_prompt());
    const int layout_row = static_cast<int>((2 + top_first - 1) / w);  // rows from the prompt's row to that byte
    expect_window(LONG_LINE, top_first - 1, w - 1, layout_row < h ? layout_row : h - 1);

    // Typing at the start: the first rows shift by one cell, the cursor right behind the new byte.
    const std::string typed_first = "Z" + LONG_LINE;
    fresh(w, h, h - 1);
    type_long(LONG_LINE);
    later([] { press(HOME); });
    later([] { type("Z"); });
    EXPECT_FALSE(run_prompt());
    expect_window(typed_first, 1, 3, 0);
    // ... and End after it still finds the line right.
    later([] { press(END); });
    fresh(w, h, h - 1);
    type_long(LONG_LINE);
    later([] { press(HOME); });
    later([] { type("Z"); });
    later([] { press(END); });
    EXPECT_FALSE(run_prompt());
    expect_window(typed_first, 501, (2 + 501) % w, h - 1);

    // Escape: a visible "? " on the top row and an empty line, the rest of the window blank.
    fresh(w, h, h - 1);
    type_long(LONG_LINE + "\x1b");
    EXPECT_FALSE(run_prompt());
    expect_window("", 0, 2, 0);
    fresh(w, h, h - 1);
    type_long(LONG_LINE);
    later([] { press(HOME); });
    later([] { type("\x1bxy\r"); });
    EXPECT_TRUE(run_prompt());
    EXPECT_EQ(field(), "xy");

    // Enter from the start: the field is what was typed, and the output goes on below the line's end.
    fresh(w, h, h - 1);
    type_long(LONG_LINE);
    later([] { press(HOME); });
    later([] { type("Z"); });
    later([] { press(LEFT); });
    later([] { type("\r"); });
    EXPECT_TRUE(run_prompt());
    EXPECT_EQ(field(), typed_first);
    expect_cursor_at(0, h - 1);
    EXPECT_EQ(mc::window_row_text(h - 2), std::string((2 + 501) % w, 'b'));
}

INSTANTIATE_TEST_SUITE_P(Sizes, LongLineTest, ::testing::Values(LongLineCase{40, 10}, LongLineCase{20, 5}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// What a key costs in a long line: no more cells than the window holds, wherever in the line it is typed.
TEST_F(EditorWindowTest, AKeyInALongLineWritesAtMostOneWindowOfCells) {
    const std::string line(5000, 'x');
    struct Case {
        const char* what;
        std::vector<Key> moves;
        std::string keys;
    };
    const std::vector<Case> cases = {
        {"a letter at the start", {HOME}, "Z"},
        {"a letter at the end", {}, "Z"},
        {"Backspace after the start", {HOME, LEFT}, "a\b"},
        {"Tab at the start", {HOME}, "\t"},
        {"Escape", {HOME}, "\x1b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh(20, 5, 4);
        type_long(line);
        for (const Key& key : c.moves) later([key] { press(key); });
        int staged = 0;
        long long before = 0;
        console().when_idle.push_back([&] {
            before = console().cells_written;
            staged = 1;
            for (char ch : c.keys) type(std::string(1, ch));
        });
        EXPECT_FALSE(run_prompt());
        EXPECT_EQ(staged, 1);
        EXPECT_LE(console().cells_written - before, static_cast<long long>(size_t{20} * 5 * c.keys.size()));
    }
    // Home and End in the long line: one window each at most.
    fresh(20, 5, 4);
    type_long(line);
    long long before = 0;
    console().when_idle.push_back([&] {
        before = console().cells_written;
        press(HOME);
        press(END);
    });
    EXPECT_FALSE(run_prompt());
    EXPECT_LE(console().cells_written - before, 2 * 20 * 5);
    expect_window(line, 5000, (2 + 5000) % 20, 4);
}

// A move that takes the edit position a whole window or more below the window scrolls the rows the window showed up
// off it: in a buffer taller than its window the prompt's row stays where it was, above the window that moved
// down, and is not overwritten in place by the line's later rows.
TEST_F(EditorWindowTest, AJumpOfAWholeWindowBelowScrollsThePromptsRowOff) {
    reset_console(6, 12, 0, 1);  // 6 columns, a window of 2 rows over a buffer of 12
    keyboard_reset_state();
    service_outcome = OUTCOME_SUCCESS;
    console().cursor = {0, 0};
    // Nine bytes, Home, then two tabs: the first writes the window's cells only (a whole tail would scroll the
    // edit position above the top row); the second puts the edit position two rows below the window.
    type("abcdefghi");
    press(HOME);
    type("\t\t");
    EXPECT_FALSE(run_prompt());
    const std::string line = std::string(16, ' ') + "abcdefghi";
    EXPECT_EQ(console().window.top, 2);
    expect_window(line, 16, 0, 1);
    // The prompt's row and the row after it as the window last showed them; the line's rows 2 and 3 in the window.
    const std::vector<std::string> buffer = {"?", "", "", "abcdef", ""};
    for (int y = 0; y < static_cast<int>(buffer.size()); ++y) EXPECT_EQ(mc::row_text(y), buffer[y]) << "row " << y;
    // Enter: the field is the line's first field.
    reset_console(6, 12, 0, 1);
    keyboard_reset_state();
    console().cursor = {0, 0};
    type("abcdefghi");
    press(HOME);
    type("\t\t\r");
    EXPECT_TRUE(run_prompt());
    EXPECT_EQ(field(), "abcdefghi");
}

// Ctrl+L after the window grew or shrank: the line laid out again at the new size from its prompt's row; Home,
// End and typing then work at the new width.
TEST_F(EditorWindowTest, CtrlLAfterAResizeLaysTheLineOutAgainAtTheNewSize) {
    const std::string line = std::string(40, 'a') + std::string(20, 'b');  // 62 cells with "? ": 3 rows at 30
    struct Case {
        const char* what;
        int width, height, row;     // the window and the prompt's row while the line is typed
        int new_width, new_height;  // the window after the resize
        int prompt_row;             // the prompt's window row after Ctrl+L
    };
    const std::vector<Case> cases = {
        {"grown", 30, 6, 1, 50, 8, 1},
        {"shrunk, the prompt's row kept", 30, 6, 1, 20, 5, 1},
        {"shrunk below the cursor's row: rows dropped from the top", 30, 6, 2, 20, 3, -1},
        {"the prompt's row scrolled above the window, then grown to fit the line", 20, 3, 2, 40, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh(c.width, c.height, c.row);
        type(line);
        console().when_idle.push_back([&] {
            mc::resize_window(c.new_width, c.new_height);
            press_ctrl_l();
        });
        EXPECT_FALSE(run_prompt());
        const long long end = static_cast<long long>(c.prompt_row) * c.new_width + 2 + 60;
        const int end_row = static_cast<int>(end / c.new_width);
        const int rows_over = std::max(0, end_row - (c.new_height - 1));  // the end kept in the window
        const long long origin = static_cast<long long>(c.prompt_row - rows_over) * c.new_width + 2;
        expect_window(line, 60, static_cast<int>((origin + 60) % c.new_width),
                      static_cast<int>((origin + 60) / c.new_width));

        // Then Home, a letter and End at the new width.
        fresh(c.width, c.height, c.row);
        type(line);
        console().when_idle.push_back([&] {
            mc::resize_window(c.new_width, c.new_height);
            press_ctrl_l();
            press(HOME);
            type("Z");
            press(END);
        });
        EXPECT_FALSE(run_prompt());
        const std::string edited = "Z" + line;
        const CursorCell cell = cursor_position();
        const long long at = static_cast<long long>(cell.row - 1) * c.new_width + cell.column - 1;
        EXPECT_EQ(window_rows(), laid_out(edited, at - 61));
        EXPECT_LE(at - 61, origin);  // the line did not move down
    }
}

// Without a change of size Ctrl+L leaves the editor's cells alone (a terminal draws its window again itself).
TEST_F(EditorWindowTest, CtrlLWithoutAResizeWritesNothing) {
    fresh(30, 6, 1);
    type("abc");
    press(LEFT);
    press_ctrl_l();
    EXPECT_FALSE(run_prompt());
    const long long after_keys = console().cells_written;
    expect_window("abc", 2, 4, 1);
    fresh(30, 6, 1);
    type("abc");
    press(LEFT);
    EXPECT_FALSE(run_prompt());
    EXPECT_EQ(console().cells_written, after_keys);
}

}  // namespace
