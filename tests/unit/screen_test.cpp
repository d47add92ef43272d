// The text screen over the in-memory console: wrapping, the pending wrap, both ways of scrolling, clearing, the
// control bytes, cursor placement, number forms, stream mode and the console's failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.h"
#include "console/text.h"
#include "tests/unit/console_fixture.h"

namespace {

using memory_console::row_text;

// A small screen: 10 columns, a window of 4 rows, by default over the whole buffer.
class ScreenTest : public ConsoleFixture {
protected:
    // The window covers the whole buffer, so it has no room to move down and output past the
    // bottom must move the content instead.
    void SetUp() override { reset_console(10, 4, 0, 3); }

    // Both bounds are inclusive and count buffer rows from 0, not window rows. Blank cells at the
    // end of a row do not show in the texts, so an empty string stands for a blank row.
    static std::vector<std::string> rows(int first, int last) {
        std::vector<std::string> texts;
        for (int y = first; y <= last; ++y) texts.push_back(row_text(y));
        return texts;
    }
};

using Rows = std::vector<std::string>;

// --- Wrapping and the pending wrap ------------------------------------------------------------------------------

TEST_F(ScreenTest, TextWrapsAtTheRightEdgeInTheConsoleAttribute) {
    // An attribute other than the usual 7 shows that the text takes its colours from the console
    // and not from a fixed default.
    reset_console(10, 4, 0, 3, 0x1E);
    print_text("ABCDEFGHIJKL", false);
    EXPECT_EQ(rows(0, 1), (Rows{"ABCDEFGHIJ", "KL"}));
    expect_cursor_at(2, 1);
    EXPECT_EQ(memory_console::cell(1, 1).attributes, 0x1E);
    EXPECT_EQ(memory_console::cell(9, 0).attributes, 0x1E);
    EXPECT_EQ(console().write_cells_calls, 2);  // one call per row segment
    EXPECT_EQ(console().attributes, 0x1E);
    EXPECT_EQ(service_outcome, OUTCOME_SUCCESS);
}

TEST_F(ScreenTest, FullWidthTextInAMiddleRowThenLineEndLeavesAnEmptyRow) {
    print_text("ABCDEFGHIJ", false);
    // Row 1 is not the bottom row, so the wrap is carried out at once and the cursor already
    // stands on row 2, counted from 1. The line end that follows therefore moves on from an empty
    // row.
    EXPECT_EQ(cursor_position().column, 1);
    EXPECT_EQ(cursor_position().row, 2);
    print_line_end();
    print_text("X", false);
    EXPECT_EQ(rows(0, 2), (Rows{"ABCDEFGHIJ", "", "X"}));
    EXPECT_EQ(console().scroll_calls, 0);
}

TEST_F(ScreenTest, TextEndingInTheBottomRightCellScrollsOnlyAtTheNextWrite) {
    put_row(0, "R0");
    console().cursor = {0, 3};
    print_text("ABCDEFGHIJ", false);
    EXPECT_EQ(rows(0, 3), (Rows{"R0", "", "", "ABCDEFGHIJ"}));
    // There is no row below to wrap to, so the cursor is parked on the last cell and the scroll is
    // put off. Scrolling here would lose R0 before anything needs the space.
    expect_cursor_at(9, 3);
    EXPECT_EQ(console().scroll_calls, 0);

    print_text("", false);  // writes nothing, the wrap stays pending
    expect_cursor_at(9, 3);
    EXPECT_EQ(console().scroll_calls, 0);

    // The pending wrap is carried out first: the rows move up by one and R0 drops out. X then
    // lands in column 0 of the freed bottom row.
    print_text("X", false);
    EXPECT_EQ(rows(0, 3), (Rows{"", "", "ABCDEFGHIJ", "X"}));
    expect_cursor_at(1, 3);
}

TEST_F(ScreenTest, ForcedEmptyWriteEndsAPendingWrap) {
    console().cursor = {0, 3};
    print_text("ABCDEFGHIJ", false);
    int info_calls = console().info_calls;
    console_write(nullptr, 0, false);  // nothing is read or changed
    EXPECT_EQ(console().info_calls, info_calls);
    expect_cursor_at(9, 3);

    // Forcing makes even an empty write carry out the pending wrap, so the full row moves up to
    // row 2 and the cursor goes to the start of row 3.
    write("", true);
    EXPECT_EQ(rows(2, 3), (Rows{"ABCDEFGHIJ", ""}));
    expect_cursor_at(0, 3);
}

TEST_F(ScreenTest, SetCursorInPlaceEndsAPendingWrapWithoutScrolling) {
    console().cursor = {0, 3};
    print_text("ABCDEFGHIJ", false);
    // Zero for the row and the column keeps the present place, and -1 leaves the visibility alone.
    // The cursor stays on the corner cell, yet the call cancels the pending wrap. The result packs
    // row 4, column 10 and the flag for a visible cursor: 1024 + 10 + 65536 = 66570.
    SetCursorResult result = set_cursor(0, 0, -1);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.result, 4 * 256 + 10 + 65536);
    print_text("X", false);  // overwrites the corner and parks again
    EXPECT_EQ(row_text(3), "ABCDEFGHIX");
    EXPECT_EQ(console().scroll_calls, 0);
    expect_cursor_at(9, 3);
}

TEST_F(ScreenTest, EmptyTextWithLineEndGivesAnEmptyRow) {
    print_text("A", true);
    print_text("", true);
    print_text("B", false);
    EXPECT_EQ(rows(0, 2), (Rows{"A", "", "B"}));
}

// --- Scrolling --------------------------------------------------------------------------------------------------

TEST_F(ScreenTest, LineEndOnTheBottomRowScrollsAtOnce) {
    for (int y = 0; y < 4; ++y) put_row(y, "R" + std::to_string(y));
    console().cursor = {2, 3};
    // Unlike text that fills the last cell, a line end does not wait for the next write: the row
    // it moves to must exist at once, so R0 is lost here.
    print_line_end();
    EXPECT_EQ(rows(0, 3), (Rows{"R1", "R2", "R3", ""}));
    expect_cursor_at(0, 3);
    EXPECT_EQ(console().scroll_calls, 1);
}

TEST_F(ScreenTest, WindowAboveTheBufferEndMovesDownAndEarlierRowsStay) {
    reset_console(10, 8, 0, 3);
    // The line ends after L0 to L2 bring the cursor to row 3, the window's last. Those after L3
    // and L4 push the window down one row each, to rows 2 to 5, and leave the content where it is.
    for (int i = 0; i < 5; ++i) print_text("L" + std::to_string(i), true);
    EXPECT_EQ(rows(0, 5), (Rows{"L0", "L1", "L2", "L3", "L4", ""}));
    EXPECT_EQ(console().window.top, 2);
    EXPECT_EQ(console().window.bottom, 5);
    EXPECT_EQ(console().scroll_calls, 0);
    expect_cursor_at(0, 5);
    // Positions are reported from 1 and relative to the window's top: buffer row 5 less top 2,
    // plus 1, gives 4.
    EXPECT_EQ(cursor_position().row, 4);  // the area follows the window
    EXPECT_EQ(cursor_position().column, 1);
}

TEST_F(ScreenTest, WindowAtTheBufferEndMovesTheWholeBufferUp) {
    // The window already touches the last of the 8 buffer rows, so it cannot move. The rows above
    // it must move up with the rest, or R3 would stay in place while R5 moved into row 4.
    reset_console(10, 8, 4, 7);
    for (int y = 0; y < 8; ++y) put_row(y, "R" + std::to_string(y));
    console().cursor = {0, 7};
    print_line_end();
    EXPECT_EQ(rows(0, 7), (Rows{"R1", "R2", "R3", "R4", "R5", "R6", "R7", ""}));
    EXPECT_EQ(console().window.top, 4);
    EXPECT_EQ(console().set_window_calls, 0);
}

TEST_F(ScreenTest, WindowMovesAsFarAsTheBufferAllowsThenContentMoves) {
    reset_console(10, 6, 0, 3);
    for (int y = 0; y < 4; ++y) put_row(y, "R" + std::to_string(y));
    console().cursor = {0, 3};
    // The target is row 6 of a buffer whose last row is 5. The window takes two of the three rows
    // by moving to rows 2 to 5, and the content moves up for the remaining one, which drops only
    // R0.
    write("\n\n\nX");  // three rows past the bottom, two of them below the window
    EXPECT_EQ(console().window.top, 2);
    EXPECT_EQ(console().window.bottom, 5);
    EXPECT_EQ(rows(0, 5), (Rows{"R1", "R2", "R3", "", "", "X"}));
    expect_cursor_at(1, 5);
}

// A scroll by n rows moves the rows below n up; the rows it leaves are blank however far it goes (the console's own
// scroll blanks only the cells its moved rectangle does not cover).
TEST_F(ScreenTest, ScrollsOfEveryDepthLeaveOnlyTheRowsThatMovedUp) {
    struct Row {
        const char* what;
        std::string bytes;  // written from the bottom row, column 0
        Rows expected;
    };
    // The third case is the delicate one. Three rows up, only R3 survives and moves from row 3 to
    // row 0. The console's scroll would blank row 3 alone, so rows 1 and 2 would still show R1 and
    // R2 unless the screen blanks them itself.
    const Row table[] = {
        {"one row", "\nX", {"R1", "R2", "R3", "X"}},
        {"half the height", "\n\nX", {"R2", "R3", "", "X"}},
        {"more than half the height", "\n\n\nX", {"R3", "", "", "X"}},
        {"the whole height and more", "\n\n\n\n\nX", {"", "", "", "X"}},
    };
    for (const Row& row : table) {
        reset_console(10, 4, 0, 3);
        for (int y = 0; y < 4; ++y) put_row(y, "R" + std::to_string(y));
        console().cursor = {0, 3};
        write(row.bytes);
        EXPECT_EQ(rows(0, 3), row.expected) << row.what;
        expect_cursor_at(1, 3);
    }
}

TEST_F(ScreenTest, ViewShorterThanTheWindowScrollsOnlyTheView) {
    reset_console(10, 8, 0, 3);
    print_text("A", false);  // the view rows become the 4 window rows
    console().window = {0, 0, 9, 5};
    // The wider window is noticed here, but the view keeps its 4 rows. The line feed below then
    // scrolls rows 0 to 3 alone, and R4 and R5 must not move although they are visible.
    write("", true);  // the area is read again: the window is now 6 rows high
    for (int y = 0; y < 8; ++y) put_row(y, "R" + std::to_string(y));
    console().cursor = {0, 3};
    write("\nX");
    EXPECT_EQ(rows(0, 5), (Rows{"R1", "R2", "R3", "X", "R4", "R5"}));
    EXPECT_EQ(console().set_window_calls, 0);
    EXPECT_EQ(console().window.top, 0);
}

// A console whose buffer is its window (a terminal) changes size: the view follows the window both ways.
TEST_F(ScreenTest, ViewFollowsAWindowThatIsTheWholeBufferWhenItIsResized) {
    reset_console(10, 5, 0, 4);
    clear_screen();
    print_text("A", true);
    // Changes the console behind the screen's back, as a user resizing a terminal would. The
    // screen has to find the new size by itself.
    auto resize = [](int width, int height) {
        console().width = width;
        console().height = height;
        console().cells.assign(static_cast<size_t>(width) * height, platform::CharCell{32, 7});
        console().window = {0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1)};
        console().cursor = {0, 0};
    };
    resize(8, 3);
    clear_screen();
    // Three rows hold two lines and the empty row after them. The line ends after 3 and 4 each
    // scroll by one, which drops 1 and 2.
    for (const char* line : {"1", "2", "3", "4"}) print_text(line, true);
    EXPECT_EQ(rows(0, 2), (Rows{"3", "4", ""}));
    expect_cursor_at(0, 2);
    EXPECT_EQ(screen_size().rows, 3);
    EXPECT_EQ(screen_size().columns, 8);

    resize(12, 6);
    clear_screen();
    for (const char* line : {"1", "2", "3", "4", "5"}) print_text(line, true);
    EXPECT_EQ(rows(0, 5), (Rows{"1", "2", "3", "4", "5", ""}));
    // Row 6, column 12 lies outside the earlier 8 by 3 view, so a stale size would refuse it.
    EXPECT_EQ(set_cursor(6, 12, -1).status, 0);  // the new bottom-right cell is on the screen
}

// A window shrunk to one row keeps the last usable area instead of turning the screen into a stream.
TEST_F(ScreenTest, WindowShrunkToOneRowDoesNotTurnIntoAStream) {
    reset_console(10, 4, 0, 3);
    // The area has to be read once while the window still has 4 rows. A window of one row at first
    // use is taken as a stream, as a later test shows.
    clear_screen();
    console().height = 1;
    console().cells.assign(10, platform::CharCell{32, 7});
    console().window = {0, 0, 9, 0};
    console().cursor = {0, 0};
    print_text("AB", false);
    // The second text continues at column 2, so the cursor is still followed within the single
    // row.
    print_text("CD", false);
    EXPECT_TRUE(console().stream_output.empty());
    EXPECT_EQ(rows(0, 0), (Rows{"ABCD"}));
}

// --- Clearing ---------------------------------------------------------------------------------------------------

TEST_F(ScreenTest, ClearBlanksTheWindowRowsOnlyInTheConsoleAttribute) {
    reset_console(10, 8, 3, 6, 0x1E);
    for (int y = 0; y < 8; ++y) put_row(y, "R" + std::to_string(y), 0x70);
    // The cursor starts inside the window but away from its top left, so the position checked
    // after the clear can only come from the clear.
    console().cursor = {4, 5};
    console().cursor_visible = false;
    clear_screen();
    EXPECT_EQ(rows(0, 7), (Rows{"R0", "R1", "R2", "", "", "", "", "R7"}));
    for (int y = 3; y <= 6; ++y) {
        for (int x = 0; x < 10; ++x) EXPECT_EQ(memory_console::cell(x, y).attributes, 0x1E);
    }
    EXPECT_EQ(memory_console::cell(0, 2).attributes, 0x70);
    // The cursor goes to the window's first row, buffer row 3, not to the top of the buffer. Seen
    // from the window this is row 1, column 1.
    expect_cursor_at(0, 3);
    EXPECT_EQ(cursor_position().column, 1);
    EXPECT_EQ(cursor_position().row, 1);
    EXPECT_FALSE(console().cursor_visible);
    EXPECT_EQ(console().window.top, 3);
}

TEST_F(ScreenTest, ClearTakesAttribute7WhenTheConsoleCannotBeAsked) {
    reset_console(10, 4, 0, 3, 0x1E);
    put_row(1, "XYZ", 0x1E);
    screen_size();  // the area is read while the console answers
    // Only the attribute falls back to its default. The area read before is still used, so the
    // blanking reaches the last cell of the 10 by 4 screen.
    console().failures.get_screen_buffer_info = true;
    clear_screen();
    EXPECT_EQ(row_text(1), "");
    EXPECT_EQ(memory_console::cell(0, 1).attributes, 7);
    EXPECT_EQ(memory_console::cell(9, 3).attributes, 7);
}

TEST_F(ScreenTest, ClearEndsAPendingWrap) {
    console().cursor = {0, 3};
    print_text("ABCDEFGHIJ", false);
    // If the wrap were still pending, X would first scroll the cleared screen and the scroll count
    // would not be 0.
    clear_screen();
    print_text("X", false);
    EXPECT_EQ(rows(0, 1), (Rows{"X", ""}));
    EXPECT_EQ(console().scroll_calls, 0);
}

// --- Control bytes ----------------------------------------------------------------------------------------------

struct ControlCase {
    const char* name;
    int width;
    std::string bytes;
    Rows expected;
    int cursor_x;
    int cursor_y;
};

TEST_F(ScreenTest, ControlBytesActOnTheCursor) {
    // Tab stops lie at columns 1, 9, 17 and so on, and a tab writes blanks up to the next one. In
    // the wrapping case it starts at column 10 of 12 and needs 7 blanks: 3 fill the row, 4 open
    // the next, and X lands in column 5. The last case gives its length because its text holds a
    // zero byte, which would otherwise end it.
    const ControlCase cases[] = {
        {"tab at column 1", 20, "\tX", {"        X"}, 9, 0},
        {"tab at column 6", 20, "ABCDE\tX", {"ABCDE   X"}, 9, 0},
        {"tab at column 9", 20, "ABCDEFGH\tX", {"ABCDEFGH        X"}, 17, 0},
        {"tab after a full row counts from the new row", 10, "ABCDEFGHIJ\tX", {"ABCDEFGHIJ", "        X"}, 9, 1},
        {"tab blanks wrap", 12, "ABCDEFGHI\tX", {"ABCDEFGHI", "    X"}, 5, 1},
        {"backspace at column 1", 10, "\bX", {"X"}, 1, 0},
        {"backspace erases nothing", 10, "ABC\b", {"ABC"}, 2, 0},
        {"backspace overwrites", 10, "AB\bX", {"AX"}, 2, 0},
        {"backspace stays on its row", 10, "ABCDEFGHIJ\b\bX", {"ABCDEFGHIJ", "X"}, 1, 1},
        {"line feed alone ends the line", 10, "AB\nCD", {"AB", "CD"}, 2, 1},
        {"carriage return", 10, "ABCD\rX", {"XBCD"}, 1, 0},
        {"other control bytes are cells",
         10,
         std::string("A\x0b\x0c\x00\xff", 5),
         {std::string("A\x0b\x0c\x00\xff", 5)},
         5,
         0},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset_console(c.width, 4, 0, 3);
        write(c.bytes);
        EXPECT_EQ(rows(0, static_cast<int>(c.expected.size()) - 1), c.expected);
        expect_cursor_at(c.cursor_x, c.cursor_y);
    }
}

TEST_F(ScreenTest, BellSoundsBeforeTheTextAheadOfItAndLeavesNoMark) {
    write("AB\aCD");
    EXPECT_EQ(console().beeps, 1);
    EXPECT_EQ(console().last_beep_frequency, 1000u);
    EXPECT_EQ(console().last_beep_duration_ms, 250u);
    EXPECT_EQ(console().write_cells_calls_at_last_beep, 0);  // "AB" was still gathered when the tone sounded
    EXPECT_EQ(row_text(0), "ABCD");
    // The bell does not split the run: the letters on both sides of it go out in one call.
    EXPECT_EQ(console().write_cells_calls, 1);
    expect_cursor_at(4, 0);
}

// --- Runs, failures, first use ----------------------------------------------------------------------------------

TEST_F(ScreenTest, LongWriteLandsInRunsOfAtMost1024Bytes) {
    reset_console(80, 25, 0, 24);
    std::string bytes;
    // The letter changes every 80 bytes, one screen row, so a row's letter tells which line of the
    // text it shows.
    for (int i = 0; i < 3000; ++i) bytes += static_cast<char>('A' + (i / 80) % 26);
    screen_size();  // the first use reads the area before the count starts
    int info_calls = console().info_calls;
    write(bytes);
    // 37 full rows and 40 bytes: the last 25 rows show rows 13 to 37 of the text.
    for (int y = 0; y < 24; ++y) EXPECT_EQ(row_text(y), std::string(80, static_cast<char>('A' + (13 + y) % 26)));
    EXPECT_EQ(row_text(24), std::string(40, static_cast<char>('A' + 37 % 26)));
    expect_cursor_at(40, 24);
    // 38 row segments, and two more where the runs end at bytes 1024 and 2048 inside a row.
    EXPECT_EQ(console().write_cells_calls, 40);
    EXPECT_EQ(console().info_calls - info_calls, 2);  // asked once at the start, the area read once at the end
}

TEST_F(ScreenTest, FailedCellWriteDropsTheRestOfItsRunOnly) {
    console().failures.write_output_cells_fail_count = 1;
    // The first call, for the ten bytes of row 0, fails and leaves the cursor at column 0. The
    // carriage return begins a new run, so XY is written as usual, over the place the lost text
    // would have had.
    write("ABCDEFGHIJKL\rXY");
    EXPECT_EQ(rows(0, 1), (Rows{"XY", ""}));
    EXPECT_EQ(console().write_cells_calls, 2);  // "KL" of the failed run is never tried
    expect_cursor_at(2, 0);
}

TEST_F(ScreenTest, FailedCellWriteLeavesTheCursorAtTheFailedSegment) {
    console().failures.write_output_cells = true;
    // ABC fails and the cursor stays at column 0. The line feed still moves it to row 1, where DE
    // fails in the same way. A cursor moved in spite of the failure would end at column 2.
    write("ABC\nDE");
    EXPECT_EQ(row_text(0), "");
    expect_cursor_at(0, 1);
}

TEST_F(ScreenTest, UnreadableConsoleStateAssumes80By25Attribute7AtTheTopLeft) {
    reset_console(10, 4, 0, 3, 0x1E);
    screen_size();
    // This place and the attribute 0x1E differ from the assumed values, so the checks below show
    // that the assumed ones were used.
    console().cursor = {5, 2};
    console().failures.get_screen_buffer_info = true;
    print_text("AB", false);
    EXPECT_EQ(row_text(0), "AB");
    EXPECT_EQ(memory_console::cell(0, 0).attributes, 7);
    expect_cursor_at(2, 0);
    // The area read at the end failed too: from now on the output is a stream.
    print_text("CD", false);
    EXPECT_EQ(console().stream_output, "CD");
    EXPECT_EQ(row_text(0), "AB");
}

TEST_F(ScreenTest, FirstUseSwitchesProcessedInputOn) {
    EXPECT_FALSE(console().processed_input_enabled);
    print_text("A", false);
    EXPECT_TRUE(console().processed_input_enabled);
}

// --- Cursor placement -------------------------------------------------------------------------------------------

TEST_F(ScreenTest, SetCursorRefusesCellsOutsideTheViewAndChangesNothing) {
    reset_console(10, 8, 2, 5);
    console().cursor = {3, 3};
    // Rows and columns count from 1 within the 4-row window. Row 5 would be buffer row 6, which
    // exists but lies outside the view. A zero keeps one coordinate but does not excuse the other
    // from its check.
    const int refused[][2] = {{5, 1}, {-1, 1}, {1, 11}, {1, -1}, {100, 0}, {0, 100}};
    for (const auto& cell : refused) {
        SCOPED_TRACE(testing::Message() << "row " << cell[0] << " column " << cell[1]);
        service_outcome = OUTCOME_SUCCESS;
        // The last argument asks to hide the cursor. It must still be visible afterwards, so a
        // refused call may not apply even the valid part of the request.
        SetCursorResult result = set_cursor(cell[0], cell[1], 0);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.result, 0);
        EXPECT_EQ(service_outcome, OUTCOME_ILLEGAL_REQUEST);
        expect_cursor_at(3, 3);
        EXPECT_TRUE(console().cursor_visible);
    }
}

TEST_F(ScreenTest, SetCursorPlacesRelativeToTheWindowAndPacksTheResult) {
    reset_console(10, 8, 2, 5);
    // Starting from a failed outcome shows that a successful call overwrites it.
    service_outcome = OUTCOME_ILLEGAL_REQUEST;
    SetCursorResult result = set_cursor(4, 10, -1);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.result, 4 * 256 + 10 + 65536);
    EXPECT_EQ(service_outcome, OUTCOME_SUCCESS);
    // Column 10 becomes cell 9, and row 4 of a window that starts at buffer row 2 becomes row 2 +
    // 4 - 1 = 5.
    expect_cursor_at(9, 5);

    result = set_cursor(1, 0, 0);  // hides; the flag tells it was visible before
    EXPECT_EQ(result.result, 1 * 256 + 10 + 65536);
    EXPECT_FALSE(console().cursor_visible);
    expect_cursor_at(9, 2);

    result = set_cursor(0, 3, 1);
    // The visible flag of 65536 is missing, although the cursor is visible now, because it reports
    // the state before the call.
    EXPECT_EQ(result.result, 1 * 256 + 3);
    EXPECT_TRUE(console().cursor_visible);
    expect_cursor_at(2, 2);
}

TEST_F(ScreenTest, SetCursorPacksRowAndColumnModulo256) {
    reset_console(300, 4, 0, 3);
    // Only the packed number is reduced: 300 % 256 = 44, so the result is 512 + 44 + 65536 =
    // 66092. The cursor itself goes to the true column, cell 299.
    EXPECT_EQ(set_cursor(2, 300, -1).result, 2 * 256 + 300 % 256 + 65536);
    expect_cursor_at(299, 1);
}

// --- Numbers ----------------------------------------------------------------------------------------------------

TEST(ScreenFormatNumber, GivesSignificantDigitsWithoutTrailingZerosOrPoint) {
    struct Case {
        double value;
        int digits;
        const char* form;
    };
    // A number that is not negative gets a blank where the minus sign would stand. The exponent
    // form begins when the whole part needs more digits than allowed: 1234567 fits in 7, while
    // 12345678 is rounded to 1.234568e+07. The float 0.1 is slightly off as a double, but 7 digits
    // round that away.
    const Case cases[] = {
        {0, 7, " 0"},
        {4, 7, " 4"},
        {12, 7, " 12"},
        {-3, 7, "-3"},
        {1234567, 7, " 1234567"},
        {12345678, 7, " 1.234568e+07"},
        {10000000, 7, " 1e+07"},
        {0.5, 7, " 0.5"},
        {-0.25, 7, "-0.25"},
        {2.0 / 3.0, 7, " 0.6666667"},
        {1.5e-7, 7, " 1.5e-07"},
        {100.26, 4, " 100.3"},
        {1234567890123456.0, 16, " 1234567890123456"},
        {static_cast<double>(0.1f), 7, " 0.1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_number(c.value, c.digits), c.form) << c.value << " with " << c.digits << " digits";
    }
}

TEST_F(ScreenTest, PrintNumberWritesNothingBehindTheDigits) {
    // A stream keeps the exact bytes, so a blank written behind the digits would show. The two
    // blanks before 12 are the text's own and the sign position.
    console().output_is_console = false;
    print_text("YOU HAVE ", false);
    print_number(12.0f, false);
    print_text(" SEASHELLS", true);
    EXPECT_EQ(console().stream_output, "YOU HAVE  12 SEASHELLS\r\n");
    EXPECT_EQ(service_outcome, OUTCOME_SUCCESS);
}

// --- Stream mode ------------------------------------------------------------------------------------------------

TEST_F(ScreenTest, StreamModePassesEveryByteThrough) {
    console().output_is_console = false;
    // The length of 12 keeps the zero byte at the end of the literal. The line feed inside passes
    // through bare, while the line end printed next adds a carriage return and line feed.
    const std::string bytes = std::string("A\tB\aC\bD\rE\nF\0", 12) + "\xff";
    write(bytes);
    print_text("", true);
    clear_screen();
    EXPECT_EQ(console().stream_output, bytes + "\r\n");
    EXPECT_EQ(console().beeps, 0);
    EXPECT_EQ(row_text(0), "");
    EXPECT_EQ(screen_size().columns, 80);
    EXPECT_EQ(screen_size().rows, 25);
    // Real positions count from 1, so 0 means that a stream has no cursor position.
    EXPECT_EQ(cursor_position().column, 0);
    EXPECT_EQ(cursor_position().row, 0);
}

TEST_F(ScreenTest, StreamModeFinishesShortWritesAndDropsAfterAFailure) {
    console().output_is_console = false;
    // Each write now takes at most 3 bytes, so the 8 letters need three calls and the rest must be
    // offered again after each.
    console().failures.write_file_chunk = 3;
    write("ABCDEFGH");
    EXPECT_EQ(console().stream_output, "ABCDEFGH");

    console().failures.write_file = true;
    write("IJ");
    console().failures.write_file = false;
    console().failures.write_file_takes_nothing = true;
    write("KL");  // reports success but takes nothing: dropped, not retried for ever
    console().failures.write_file_takes_nothing = false;
    // A failure costs only the write it hits; the next one goes through.
    write("MN");
    EXPECT_EQ(console().stream_output, "ABCDEFGHMN");
}

TEST_F(ScreenTest, SingleRowWindowOrSingleColumnBufferIsAStream) {
    // The buffer has 4 rows but the window only one. The window's height decides here, as the
    // buffer's width does in the second half.
    reset_console(10, 4, 2, 2);
    print_text("A", true);
    EXPECT_EQ(console().stream_output, "A\r\n");
    reset_console(1, 4, 0, 3);
    print_text("B", false);
    EXPECT_EQ(console().stream_output, "B");
}

TEST_F(ScreenTest, StreamModeSetCursorChecksAgainst25By80AndHasNoEffect) {
    console().output_is_console = false;
    EXPECT_EQ(set_cursor(26, 1, -1).status, 1);
    EXPECT_EQ(set_cursor(1, 81, -1).status, 1);
    // The largest accepted place, 25 * 256 + 80 = 6480, comes without the visible flag. The
    // request to hide the cursor is accepted but not carried out.
    SetCursorResult result = set_cursor(25, 80, 0);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.result, 25 * 256 + 80);
    EXPECT_TRUE(console().cursor_visible);
    expect_cursor_at(0, 0);
    EXPECT_EQ(console().stream_output, "");
}

}  // namespace
