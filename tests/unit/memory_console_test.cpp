// The in-memory console itself: the primitives other tests lean on behave as a console's would.
#include <gtest/gtest.h>

#include <string>

#include "platform/memory/memory_console.h"
#include "platform/platform.h"

namespace {

using memory_console::row_text;
using memory_console::state;

// The buffer is 4 columns by 3 rows, small enough for a test to spell out its whole content in
// twelve characters.
class MemoryConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { memory_console::reset(4, 3, 0, 2); }

    static void put(const std::string& all_rows) {
        // Cells are stored row by row, so character i lands in column i % 4 of row i / 4. Only
        // characters change, attributes stay. There is no bounds check, so the text must not be
        // longer than the buffer.
        for (size_t i = 0; i < all_rows.size(); ++i) state().cells[i].ch = static_cast<uint8_t>(all_rows[i]);
    }
};

TEST_F(MemoryConsoleTest, FillsContinueOntoFollowingRowsAndStopAtTheBufferEnd) {
    // Six cells from column 2 of row 0 cover two cells there and the four of row 1.
    EXPECT_TRUE(platform::fill_output_character('x', 6, {2, 0}));
    EXPECT_EQ(row_text(0), "  xx");
    EXPECT_EQ(row_text(1), "xxxx");
    // One cell is left from (3, 2) to the end, so a count of 100 changes just that cell and still
    // succeeds.
    EXPECT_TRUE(platform::fill_output_attribute(0x70, 100, {3, 2}));
    EXPECT_EQ(memory_console::cell(3, 2).attributes, 0x70);
    EXPECT_EQ(memory_console::cell(2, 2).attributes, 7);
    // Row 3 lies below the last row, and a start outside the buffer is refused instead of clipped.
    EXPECT_FALSE(platform::fill_output_character('y', 1, {0, 3}));
}

TEST_F(MemoryConsoleTest, ScrollFillsOnlyUncoveredSourceCellsAndClipsToTheBuffer) {
    put("AAAABBBBCCCC");
    // Up by two: row 0 gets row 2; row 2 is uncovered source and takes the fill; row 1 is neither and keeps its text.
    EXPECT_TRUE(platform::scroll_screen_buffer({0, 2, 3, 2}, {0, 0}, {'.', 7}));
    EXPECT_EQ(row_text(0), "CCCC");
    EXPECT_EQ(row_text(1), "BBBB");
    EXPECT_EQ(row_text(2), "....");

    // The pattern is written again because the first scroll changed rows 0 and 2.
    put("AAAABBBBCCCC");
    // A source reaching past the buffer is clipped; cells moved past the edge are lost.
    EXPECT_TRUE(platform::scroll_screen_buffer({2, 0, 9, 0}, {3, 1}, {'.', 7}));
    // Columns 2 to 9 are clipped to 2 and 3. The first A moves to column 3 of row 1, the second
    // would land in column 4 and is lost, and both source cells take the fill.
    EXPECT_EQ(row_text(0), "AA..");
    EXPECT_EQ(row_text(1), "BBBA");
    // Here the source starts beyond the last column, so nothing remains after clipping and the
    // call fails.
    EXPECT_FALSE(platform::scroll_screen_buffer({5, 0, 9, 2}, {0, 0}, {'.', 7}));
}

TEST_F(MemoryConsoleTest, CellWritesAreCutAtTheRowEndAndLeaveTheCursor) {
    const uint8_t chars[] = {'a', 'b', 'c'};
    // Unlike a fill, a cell write does not wrap: a and b take columns 2 and 3, c is dropped, and
    // the call still reports success.
    EXPECT_TRUE(platform::write_output_cells(chars, 3, {2, 1}, 0x1E));
    EXPECT_EQ(row_text(1), "  ab");
    EXPECT_EQ(row_text(2), "");
    EXPECT_EQ(memory_console::cell(3, 1).attributes, 0x1E);
    EXPECT_EQ(state().cursor.x, 0);
    EXPECT_FALSE(platform::write_output_cells(chars, 1, {4, 0}, 7));
}

TEST_F(MemoryConsoleTest, CursorAndWindowMustStayInsideTheBuffer) {
    // Six rows give the three-row window room to move, with rows 3 to 5 as its lowest position.
    memory_console::reset(4, 6, 0, 2);
    EXPECT_FALSE(platform::set_cursor_position({4, 0}));
    EXPECT_TRUE(platform::set_cursor_position({3, 5}));
    EXPECT_FALSE(platform::set_window({0, 4, 3, 6}));
    EXPECT_TRUE(platform::set_window({0, 3, 3, 5}));
    EXPECT_EQ(state().window.top, 3);
    // With the failure switch on, a window that would fit is refused and the old one stays in
    // place.
    state().failures.set_window = true;
    EXPECT_FALSE(platform::set_window({0, 0, 3, 2}));
    EXPECT_EQ(state().window.top, 3);
}

TEST_F(MemoryConsoleTest, RedirectedOutputRefusesConsoleCallsAndTakesWrites) {
    state().output_is_console = false;
    platform::ScreenBufferInfo info{};
    bool visible = false;
    EXPECT_FALSE(platform::get_screen_buffer_info(info));
    EXPECT_FALSE(platform::get_cursor_visible(visible));
    EXPECT_FALSE(platform::set_cursor_position({0, 0}));
    uint32_t written = 0;
    // Limits a write to two bytes. The call still returns true, so a caller has to look at the
    // written count to learn that the third byte is outstanding.
    state().failures.write_file_chunk = 2;
    EXPECT_TRUE(platform::write_file(reinterpret_cast<const uint8_t*>("abc"), 3, written));
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(state().stream_output, "ab");
}

TEST_F(MemoryConsoleTest, QueuedTextBecomesUsKeyboardPressesAndReleases) {
    struct Case {
        char ch;
        uint16_t virtual_key;
        uint16_t scan_code;
        uint32_t control_key_state;
    };
    // Q and ? carry the shift state, as they need Shift on a US keyboard. The byte 0x82 has no key
    // there, so it arrives with zero key and scan codes but keeps its character.
    const Case cases[] = {
        {'a', 'A', 0x1E, 0},
        {'Q', 'Q', 0x10, platform::SHIFT_PRESSED},
        {'7', '7', 0x08, 0},
        {'?', 0xBF, 0x35, platform::SHIFT_PRESSED},
        {13, platform::VK_RETURN, 0x1C, 0},
        {8, platform::VK_BACK, 0x0E, 0},
        {9, platform::VK_TAB, 0x0F, 0},
        {27, platform::VK_ESCAPE, 0x01, 0},
        {'\x82', 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(static_cast<uint8_t>(c.ch)));
        state().input.clear();
        memory_console::queue_text(std::string(1, c.ch));
        // A fatal check, because the lines below index both records.
        ASSERT_EQ(state().input.size(), 2u);
        const platform::KeyEventRecord& press = state().input[0].key;
        EXPECT_TRUE(press.key_down);
        EXPECT_EQ(press.repeat_count, 1);
        EXPECT_EQ(press.ascii_char, static_cast<uint8_t>(c.ch));
        EXPECT_EQ(press.virtual_key_code, c.virtual_key);
        EXPECT_EQ(press.virtual_scan_code, c.scan_code);
        EXPECT_EQ(press.control_key_state, c.control_key_state);
        EXPECT_FALSE(state().input[1].key.key_down);
    }
}

TEST_F(MemoryConsoleTest, PeekLeavesAndReadTakesTheOldestEvent) {
    memory_console::queue_text("ab");
    platform::InputRecord record{};
    ASSERT_TRUE(platform::peek_console_input(record));
    EXPECT_EQ(record.key.ascii_char, 'a');
    // Two characters make four records, a press and a release for each. Peeking leaves the count
    // at four, and reading takes it to three.
    EXPECT_EQ(state().input.size(), 4u);
    ASSERT_TRUE(platform::read_console_input(record));
    EXPECT_EQ(state().input.size(), 3u);
    // Peek gives false both for a forced failure with events waiting and for an empty queue. The
    // two cases are tried separately.
    state().failures.peek_console_input = true;
    EXPECT_FALSE(platform::peek_console_input(record));
    state().input.clear();
    state().failures.peek_console_input = false;
    EXPECT_FALSE(platform::peek_console_input(record));
    EXPECT_FALSE(platform::read_console_input(record));
}

// Global because the handler is a plain function with no place for test state. The test using it
// sets it back to zero first.
int handler_calls = 0;

// Takes the close event only, as the keyboard reader's handler does.
bool take_close_only(uint32_t event) {
    ++handler_calls;
    return event == platform::CTRL_CLOSE_EVENT;
}

// A pending event is delivered during the peek. The close event is taken, so the peek goes on and
// finds no input. Ctrl+C is declined by the handler, and the same call then ends the program with
// the control status.
TEST_F(MemoryConsoleTest, ControlEventsReachTheHandlerAtPeekAndUntakenOnesEndTheProgram) {
    handler_calls = 0;
    ASSERT_TRUE(platform::set_console_ctrl_handler(take_close_only, true));
    state().pending_control_events.push_back(platform::CTRL_CLOSE_EVENT);
    platform::InputRecord record{};
    EXPECT_FALSE(platform::peek_console_input(record));
    EXPECT_TRUE(state().pending_control_events.empty());
    EXPECT_TRUE(handler_calls == 1);

    state().pending_control_events.push_back(platform::CTRL_C_EVENT);
    try {
        platform::peek_console_input(record);
        ADD_FAILURE() << "Ctrl+C not taken by the handler must end the program";
    } catch (const memory_console::ProgramExit& exit) {
        EXPECT_EQ(exit.status, memory_console::CONTROL_EXIT_STATUS);
    }
    EXPECT_TRUE(platform::set_console_ctrl_handler(take_close_only, false));
    // The handler was removed by the call before, so there is nothing left to remove.
    EXPECT_FALSE(platform::set_console_ctrl_handler(take_close_only, false));
}

TEST_F(MemoryConsoleTest, IdleWaitsInARowEndInInputExhausted) {
    // Two idle waits in a row are allowed and the third throws. This keeps a program that waits
    // for input that never comes from looping forever.
    state().idle_waits_allowed = 2;
    platform::wait_for_input(25);
    platform::wait_for_input(25);
    memory_console::queue_key('a', 'A', 0x1E);
    platform::wait_for_input(25);  // input waits: the idle count starts again
    state().input.clear();
    platform::wait_for_input(25);
    platform::wait_for_input(25);
    EXPECT_THROW(platform::wait_for_input(25), memory_console::InputExhausted);
    // The total includes the wait that found input and the one that threw: two, one, two and one
    // make six.
    EXPECT_EQ(state().waits, 6);
}

TEST_F(MemoryConsoleTest, StdinBytesArriveInTextMode) {
    // The D is a separate literal because it is a hexadecimal digit and would otherwise be read as
    // part of the \x1a escape.
    state().stdin_bytes = std::string("A\r\nB\rC\x1a") + "D";
    std::string got;
    // The byte is held in an int so that -1 stays distinct from the byte 255.
    for (int byte; (byte = platform::read_stdin_byte()) != -1;) got += static_cast<char>(byte);
    EXPECT_EQ(got, "A\nB\rC");
    // The end is lasting: byte 26 stops the input for good and the D behind it is never delivered.
    EXPECT_EQ(platform::read_stdin_byte(), -1);
}

TEST_F(MemoryConsoleTest, ExitProcessThrowsTheStatus) {
    try {
        platform::exit_process(3);
    } catch (const memory_console::ProgramExit& exit) {
        EXPECT_EQ(exit.status, 3);
        // Leaves before the failure below, which is reached only if exit_process comes back
        // without throwing.
        return;
    }
    ADD_FAILURE() << "exit_process returned";
}

}  // namespace
