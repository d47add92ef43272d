// The line editor behind the "? " prompt: echo, wrapping, scrolling, the editing keys, the cursor and its visibility.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "console/line_input.h"
#include "tests/unit/console_fixture.h"
#include "tests/unit/failing_allocation.h"

namespace {

namespace mc = memory_console;

// A key without a character, as the console reports it: its scan code, virtual key and modifier state.
struct Key {
    uint16_t scan_code;
    uint16_t virtual_key;
    uint32_t state = platform::ENHANCED_KEY;
};

const Key HOME{71, platform::VK_HOME};
const Key END{79, platform::VK_END};
const Key LEFT{75, platform::VK_LEFT};
const Key RIGHT{77, platform::VK_RIGHT};
const Key UP{72, platform::VK_UP};
const Key DOWN{80, platform::VK_DOWN};
const Key DEL{83, platform::VK_DELETE};
const Key INSERT{82, platform::VK_INSERT};
const Key PAGE_UP{73, platform::VK_PRIOR};
const Key PAGE_DOWN{81, platform::VK_NEXT};
const Key F1{59, platform::VK_F1, 0};
const Key F10{68, platform::VK_F1 + 9, 0};
const Key ALT_F4{62, platform::VK_F1 + 3, platform::LEFT_ALT_PRESSED};
const Key CTRL_LEFT{75, platform::VK_LEFT, platform::ENHANCED_KEY | platform::LEFT_CTRL_PRESSED};

void press(const Key& key, int times = 1) {
    for (int i = 0; i < times; ++i) mc::queue_key(0, key.virtual_key, key.scan_code, key.state);
}

void type(const std::string& keys) { mc::queue_text(keys); }

class EditorTest : public ConsoleFixture {
protected:
    void SetUp() override { fresh(20, 5); }

    // A fresh console of width x height with every service at program start; the cursor on window row `row`.
    static void fresh(int width, int height, int row = 0) {
        reset_console(width, height, 0, height - 1);
        keyboard_reset_state();
        service_outcome = OUTCOME_SUCCESS;
        console().cursor = {0, static_cast<int16_t>(row)};
    }

    // Runs one prompt over the queued keys: true when Enter ended the line, false when the keys ran out first.
    static bool run_prompt() {
        try {
            input_prompt("");
            return true;
        } catch (const mc::InputExhausted&) {
            return false;
        }
    }

    static Text field() {
        Text value;
        read_field(value);
        return value;
    }

    static std::string row(int r) { return mc::window_row_text(r); }
};

TEST_F(EditorTest, TypedBytesAreEchoedBehindThePromptAndEnterEndsTheOutputLine) {
    type("abc\r");
    ASSERT_TRUE(run_prompt());
    EXPECT_EQ(row(0), "? abc");
    expect_cursor_at(0, 1);
    EXPECT_EQ(field(), "abc");
    EXPECT_EQ(service_outcome, OUTCOME_SUCCESS);
    EXPECT_TRUE(console().stream_output.empty());
}

TEST_F(EditorTest, KeysTypedAheadWaitForTheNextPrompt) {
    type("a\rb\r");
    ASSERT_TRUE(run_prompt());
    EXPECT_EQ(field(), "a");
    ASSERT_TRUE(run_prompt());
    EXPECT_EQ(field(), "b");
    EXPECT_EQ(row(0), "? a");
    EXPECT_EQ(row(1), "? b");
}

TEST_F(EditorTest, BackspaceRemovesTheByteBeforeTheCursor) {
    struct Row {
        std::string keys;
        Text line;
    };
    const Row rows[] = {
        {"\bx\r", "x"},  // at the start it does nothing
        {"ab\bc\r", "ac"},
        {"abc\b\b\b\b\r", ""},
        {"abc\b\b\b\bq\r", "q"},
    };
    for (const Row& r : rows) {
        fresh(20, 5);
        type(r.keys);
        ASSERT_TRUE(run_prompt());
        EXPECT_EQ(field(), r.line) << r.keys;
        EXPECT_EQ(row(0), r.line.empty() ? "?" : "? " + r.line) << r.keys;
        EXPECT_EQ(console().beeps, 0);
    }
}

TEST_F(EditorTest, TypingPastTheRightEdgeContinuesOnTheNextRow) {
    type("abcdefghijklmnopqrstu");
    EXPECT_FALSE(run_prompt());
    EXPECT_EQ(row(0), "? abcdefghijklmnopqr");
    EXPECT_EQ(row(1), "stu");
    expect_cursor_at(3, 1);
}

TEST_F(EditorTest, BackspaceFromTheFirstColumnOfAWrappedRowGoesToTheLastColumnAbove) {
    type("abcdefghijklmnopqr");
    EXPECT_FALSE(run_prompt());
    expect_cursor_at(0, 1);

    fresh(20, 5);
    type("abcdefghijklmnopqr\b");
    EXPECT_FALSE(run_prompt());
    expect_cursor_at(19, 0);
    EXPECT_EQ(row(0), "? abcdefghijklmnopq");

    fresh(20, 5);
    type("abcdefghijklmnopqr\bZ\r");
    ASSERT_TRUE(run_prompt());
    EXPECT_EQ(row(0), "? abcdefghijklmnopqZ");
    EXPECT_EQ(row(1), "");
    expect_cursor_at(0, 2);
    EXPECT_EQ(field(), "abcdefghijklmnopqZ");
}

TEST_F(EditorTest, ALineEndingInTheBottomRightCellScrollsAndEnterScrollsAgain) {
    fresh(20, 5, 4);
    type("abcdefghijklmnopqr");
    EXPECT_FALSE(run_prompt());
    EXPECT_EQ(row(3), "? abcdefghijklmnopqr");
    EXPECT_EQ(row(4), "");
    expect_cursor_at(0, 4);

    fresh(20, 5, 4);
    type("abcdefghijklmnopqr\r");
    ASSERT_TRUE(run_prompt());
    EXPECT_EQ(row(2), "? abcdefghijklmnopqr");
    EXPECT_EQ(row(3), "");
    EXPECT_EQ(row(4), "");
    expect_cursor_at(0, 4);
    EXPECT_EQ(field(), "abcdefghijklmnopqr");
}

TEST_F(EditorTest, MovingPastTheByteInTheBottomRightCellScrollsToTheNewBottomRow) {
    // An insertion in the middle pushes the line's last byte into the corner without scrolling.
    auto start = [] {
        fresh(20, 5, 4);
        type("abcdefghijklmnopq");
        press(LEFT, 2);
        type("X");
        press(RIGHT);  // the cursor on the byte in the corner
    };
    start();
    EXPECT_FALSE(run_prompt());
    EXPECT_EQ(row(4), "? abcdefghijklmnoXpq");
    expect_cursor_at(19, 4);

    for (const Key& key : {END, RIGHT}) {
        start();
        press(key);
        EXPECT_FALSE(run_prompt());
        EXPECT_EQ(row(3), "? abcdefghijklmnoXpq") << key.scan_code;
        EXPECT_EQ(row(4), "") << key.scan_code;
        expect_cursor_at(0, 4);
    }

    start();
    type("\r");
    ASSERT_TRUE(run_prompt());
    EXPECT_EQ(row(2), "? abcdefghijklmnoXpq");
    EXPECT_EQ(row(3), "");
    expect_cursor_at(0, 4);
}

TEST_F(EditorTest, EnterFromInsideAWrappedLineEndsTheOutputLineAfterItsLastByte) {
    type("abcdefghijklmnopqrstuvwxy");
    press(HOME);
    type("\r");
    ASSERT_TRUE(run_prompt());
    EXPECT_EQ(row(1), "stuvwxy");
    expect_cursor_at(0, 2);
    EXPECT_EQ(field(), "abcdefghijklmnopqrstuvwxy");
}

TEST_F(EditorTest, EmptyLineEndsRightAfterThePrompt) {
    fresh(20, 5, 4);
    type("\r");
    ASSERT_TRUE(run_prompt());
    EXPECT_EQ(row(3), "?");
    expect_cursor_at(0, 4);
    EXPECT_EQ(field(), "");
}

TEST_F(EditorTest, TabInsertsBlanksToTheNextStopOfTheLine) {
    struct Row {
        std::string keys;
        std::string screen_row;
        int cursor_x;
    };
    const Row rows[] = {
        {"\t", "?", 10},
        {"abcde\t", "? abcde", 10},
        {"abcdefgh\t", "? abcdefgh", 18},
        {"\tX", "?         X", 11},
        {"abcde\tX", "? abcde   X", 11},
        {"abcd\t\t", "? abcd", 18},
    };
    for (const Row& r : rows) {
        fresh(20, 5);
        type(r.keys);
        EXPECT_FALSE(run_prompt());
        EXPECT_EQ(row(0), r.screen_row) << r.keys;
        EXPECT_EQ(console().cursor.x, r.cursor_x) << r.keys;
    }
}

TEST_F(EditorTest, TabInTheMiddleMovesTheRestRight) {
    type("abcd");
    press(LEFT, 2);
    type("\t");
    EXPECT_FALSE(run_prompt());
    EXPECT_EQ(row(0), "? ab      cd");
    expect_cursor_at(10, 0);

    fresh(20, 5);
    type("abcd");
    press(LEFT, 2);
    type("\tX\r");
    ASSERT_TRUE(run_prompt());
    EXPECT_EQ(field(), "ab      Xcd");
}

TEST_F(EditorTest, EscapeBlanksTheLineWhereverTheCursorIs) {
    for (int lefts : {0, 1, 3}) {
        fresh(20, 5);
        type("abc");
        press(LEFT, lefts);
        type("\x1b");
        EXPECT_FALSE(run_prompt());
        EXPECT_EQ(row(0), "?") << lefts;
        expect_cursor_at(2, 0);

        fresh(20, 5);
        type("abc");
        press(LEFT, lefts);
        type("\x1bz\r");
        ASSERT_TRUE(run_prompt());
        EXPECT_EQ(field(), "z") << lefts;
        EXPECT_EQ(row(0), "? z");
    }
}

TEST_F(EditorTest, EscapeOnAWrappedLineBlanksBothRows) {
    type("abcdefghijklmnopqrstuvwxy");
    press(LEFT, 4);
    type("\x1b");
    EXPECT_FALSE(run_prompt());
    EXPECT_EQ(row(0), "?");
    EXPECT_EQ(row(1), "");
    expect_cursor_at(2, 0);
}

TEST_F(EditorTest, EscapeOnAnEmptyLineWritesNothing) {
    EXPECT_FALSE(run_prompt());
    const int writes_without_escape = console().write_cells_calls;

    fresh(20, 5);
    type("\x1b\x1b");
    EXPECT_FALSE(run_prompt());
    EXPECT_EQ(console().write_cells_calls, writes_without_escape);
    expect_cursor_at(2, 0);
}

TEST_F(EditorTest, HomeAndEndGoToTheEndsOfTheLine) {
    type("abcd");
    press(HOME);
    type("X");
    press(END);
    type("Y\r");
    ASSERT_TRUE(run_prompt());
    EXPECT_EQ(field(), "XabcdY");
    EXPECT_EQ(row(0), "? XabcdY");
}

TEST_F(EditorTest, LeftAndRightStopAtTheEndsOfTheLine) {
    type("ab");
    press(LEFT, 3);
    type("X");
    press(RIGHT, 3);
    type("Y\r");
    ASSERT_TRUE(run_prompt());
    EXPECT_EQ(field(), "XabY");
    EXPECT_EQ(console().beeps, 0);
}

TEST_F(EditorTest, LeftAndRightCrossRows) {
    type("abcdefghijklmnopqrst");
    press(HOME);
    press(RIGHT, 17);
    EXPECT_FALSE(run_prompt());
    expect_cursor_at(19, 0);  // on the byte in the last column

    fresh(20, 5);
    type("abcdefghijklmnopqrst");
    press(HOME);
    press(RIGHT, 18);
    EXPECT_FALSE(run_prompt());
    expect_cursor_at(0, 1);

    fresh(20, 5);
    type("abcdefghijklmnopqrst");
    press(HOME);
    press(RIGHT, 18);
    press(LEFT);
    type("X\r");
    ASSERT_TRUE(run_prompt());
    EXPECT_EQ(field(), "abcdefghijklmnopqXrst");
}

TEST_F(EditorTest, UpAndDownMoveOneScreenRowWhenTheLineReachesThatFar) {
    const std::string line = std::string(50, 'a') + std::string(50, 'b') + std::string(50, 'c');
    auto start = [&] {
        fresh(80, 25);
        type(line);
        press(LEFT, 50);  // pos 100: column 23 of the second row
    };

    start();
    press(UP);
    EXPECT_FALSE(run_prompt());
    expect_cursor_at(22, 0);  // pos 20

    start();
    press(UP, 2);  // the second has fewer than 80 bytes before it
    EXPECT_FALSE(run_prompt());
    expect_cursor_at(22, 0);

    start();
    press(UP);
    press(DOWN);
    EXPECT_FALSE(run_prompt());
    expect_cursor_at(22, 1);

    start();
    press(DOWN);  // 100 + 80 > 150
    EXPECT_FALSE(run_prompt());
    expect_cursor_at(22, 1);

    start();
    press(UP);
    type("X");
    press(DOWN);
    type("Y\r");
    ASSERT_TRUE(run_prompt());
    Text expected = line;
    expected.insert(100, "Y");
    expected.insert(20, "X");
    EXPECT_EQ(field(), expected);
    EXPECT_EQ(console().beeps, 0);
}

TEST_F(EditorTest, DeleteRemovesTheByteUnderTheCursorAndBeepsAtTheEnd) {
    type("abcd");
    press(LEFT, 2);
    press(DEL);
    EXPECT_FALSE(run_prompt());
    EXPECT_EQ(row(0), "? abd");
    expect_cursor_at(4, 0);
    EXPECT_EQ(console().beeps, 0);

    fresh(20, 5);
    type("ab");
    press(DEL);
    EXPECT_FALSE(run_prompt());
    EXPECT_EQ(row(0), "? ab");
    expect_cursor_at(4, 0);
    EXPECT_EQ(console().beeps, 1);
    EXPECT_EQ(console().last_beep_frequency, 1000u);

    fresh(20, 5);
    type("abcd");
    press(LEFT, 2);
    press(DEL);
    press(DEL);
    press(DEL);
    type("\r");
    ASSERT_TRUE(run_prompt());
    EXPECT_EQ(field(), "ab");
    EXPECT_EQ(console().beeps, 1);
}

TEST_F(EditorTest, DeleteOnAWrappedLinePullsTheNextRowBack) {
    type("abcdefghijklmnopqrst");
    press(HOME);
    press(DEL);
    EXPECT_FALSE(run_prompt());
    EXPECT_EQ(row(0), "? bcdefghijklmnopqrs");
    EXPECT_EQ(row(1), "t");
    expect_cursor_at(2, 0);
}

TEST_F(EditorTest, KeysWithoutAMeaningDoNothing) {
    auto start = [] {
        fresh(20, 5);
        type("ab");
        press(LEFT);
    };
    auto ignored_keys = [] {
        press(INSERT);
        press(PAGE_UP);
        press(PAGE_DOWN);
        press(F1);
        press(F10);
        press(ALT_F4);
        press(CTRL_LEFT);
        mc::queue_key(1, 'A', 0x1E, platform::LEFT_CTRL_PRESSED);   // Ctrl+A, code 1
        mc::queue_key('x', 'X', 0x2D, platform::LEFT_ALT_PRESSED);  // Alt+X
    };

    start();
    EXPECT_FALSE(run_prompt());
    const int writes = console().write_cells_calls;
    const std::string screen_row = row(0);

    start();
    ignored_keys();
    EXPECT_FALSE(run_prompt());
    EXPECT_EQ(console().write_cells_calls, writes);
    EXPECT_EQ(row(0), screen_row);
    expect_cursor_at(3, 0);

    start();
    ignored_keys();
    type("X\r");
    ASSERT_TRUE(run_prompt());
    EXPECT_EQ(field(), "aXb");
    EXPECT_EQ(console().beeps, 0);
}

TEST_F(EditorTest, ControlLettersActAsTheirKeys) {
    mc::queue_key(1 + 'x' - 'a', 'X', 0x2D, platform::LEFT_CTRL_PRESSED);  // Ctrl+X: ignored
    type("ab");
    mc::queue_key(8, 'H', 0x23, platform::LEFT_CTRL_PRESSED);  // Ctrl+H: Backspace
    mc::queue_key(9, 'I', 0x17, platform::LEFT_CTRL_PRESSED);  // Ctrl+I: Tab
    type("c");
    mc::queue_key(10, 'J', 0x24, platform::LEFT_CTRL_PRESSED);  // Ctrl+J: Enter
    ASSERT_TRUE(run_prompt());
    EXPECT_EQ(field(), "a       c");
}

TEST_F(EditorTest, InsertingInTheMiddleWhenTheLineScrollsKeepsTheCursorOnTheEditPosition) {
    auto start = [] {
        fresh(20, 5, 4);
        type("abcdefghijklmnopq");  // ends one cell before the corner
        press(LEFT, 2);
    };

    start();
    type("X");  // the rest now ends in the corner: no scroll yet
    EXPECT_FALSE(run_prompt());
    EXPECT_EQ(row(4), "? abcdefghijklmnoXpq");
    expect_cursor_at(18, 4);

    start();
    type("XY");  // the rest runs past the corner: the screen scrolls
    EXPECT_FALSE(run_prompt());
    EXPECT_EQ(row(3), "? abcdefghijklmnoXYp");
    EXPECT_EQ(row(4), "q");
    expect_cursor_at(19, 3);

    start();
    type("XYZ\r");
    ASSERT_TRUE(run_prompt());
    EXPECT_EQ(row(2), "? abcdefghijklmnoXYZ");
    EXPECT_EQ(row(3), "pq");
    expect_cursor_at(0, 4);
    EXPECT_EQ(field(), "abcdefghijklmnoXYZpq");
}

TEST_F(EditorTest, TheCursorIsShownWhileEditingAndGetsItsVisibilityBackAfterTheLine) {
    for (bool visible_before : {true, false}) {
        fresh(20, 5);
        console().cursor_visible = visible_before;
        type("ab");
        press(LEFT);
        EXPECT_FALSE(run_prompt());
        EXPECT_TRUE(console().cursor_visible);

        fresh(20, 5);
        console().cursor_visible = visible_before;
        type("ab\r");
        ASSERT_TRUE(run_prompt());
        EXPECT_EQ(console().cursor_visible, visible_before);
    }
}

TEST_F(EditorTest, EditLineReadsALineAtTheCursorWithoutPromptOrLineEnd) {
    service_outcome = OUTCOME_ILLEGAL_REQUEST;
    console().cursor = {5, 2};
    type("ab\r");
    EXPECT_EQ(edit_line(), "ab");
    EXPECT_EQ(service_outcome, OUTCOME_SUCCESS);
    EXPECT_EQ(row(2), "     ab");
    expect_cursor_at(7, 2);
}

TEST_F(EditorTest, WithoutStorageForTheLineTheKeyboardIsNotRead) {
    type("abc\r");
    const size_t queued = console().input.size();
    bool ended = false;
    {
        // No assertion inside: the test framework allocates to report.
        const FailingAllocations out_of_memory;
        ended = run_prompt();
    }
    ASSERT_TRUE(ended);
    EXPECT_GT(FailingAllocations::refused(), 0);
    EXPECT_EQ(service_outcome, OUTCOME_OUT_OF_MEMORY);
    EXPECT_EQ(row(0), "?");
    expect_cursor_at(0, 1);
    EXPECT_EQ(console().input.size(), queued);
    EXPECT_EQ(field(), "");

    ASSERT_TRUE(run_prompt());
    EXPECT_EQ(service_outcome, OUTCOME_SUCCESS);
    EXPECT_EQ(field(), "abc");
}

TEST_F(EditorTest, ACursorPlacementTheScreenRefusesLeavesTheCursorWhereItIs) {
    // Typing has scrolled the line's start far above the top row; Home then aims above the screen.
    fresh(20, 3, 2);
    type(std::string(100, 'a'));
    EXPECT_FALSE(run_prompt());
    expect_cursor_at(2, 2);

    fresh(20, 3, 2);
    type(std::string(100, 'a'));
    press(HOME);
    EXPECT_FALSE(run_prompt());
    expect_cursor_at(2, 2);
    EXPECT_EQ(service_outcome, OUTCOME_SUCCESS);
    EXPECT_TRUE(console().cursor_visible);
}

TEST_F(EditorTest, EchoReachesARedirectedOutputAsPlainBytes) {
    console().output_is_console = false;
    type("ab");
    press(LEFT);
    type("X\b\r");
    ASSERT_TRUE(run_prompt());
    EXPECT_EQ(console().stream_output, "? abXbb \r\n");
    EXPECT_EQ(field(), "ab");
}

TEST_F(EditorTest, CursorMovesWriteNothingToARedirectedOutput) {
    // Without a cursor to ask, a move of 2081 cells would reach the cell after the corner of an 80 by 25 screen.
    console().output_is_console = false;
    type(std::string(260, '\t') + "a");
    press(HOME);
    type("\r");
    ASSERT_TRUE(run_prompt());
    const std::string& output = console().stream_output;
    EXPECT_EQ(output.size(), 2 + 2081 + 2);
    EXPECT_EQ(output.find("\r\n"), output.size() - 2);
}

}  // namespace

namespace {

// An insertion that scrolls the screen and fills the bottom row to its right edge leaves the cursor after the
// inserted bytes (the start of a new bottom row), so the next key lands there and overwrites nothing.
TEST_F(EditorTest, InsertionThatScrollsAndFillsTheBottomRowPutsTheCursorAfterIt) {
    fresh(2, 3);
    type("(\tx");  // "? " fills row 1; "(" then 7 blanks reach the right edge of the bottom row after scrolling
    EXPECT_FALSE(run_prompt());
    // The line is "(" + 7 blanks + "x": 9 cells after "? ", laid out in rows of 2; the last three rows show.
    EXPECT_EQ(row(0), "");
    EXPECT_EQ(row(1), "");
    EXPECT_EQ(row(2), "x");
    expect_cursor_at(1, 2);
}

// "? " ending in the bottom-right cell: the line starts on the next row, where the cursor is, and stays in step.
TEST_F(EditorTest, PromptEndingInTheBottomRightCellStartsTheLineOnANewRow) {
    fresh(4, 3, 2);
    console().cursor = {2, 2};
    type("ab\r");
    ASSERT_TRUE(run_prompt());
    EXPECT_EQ(row(0), "  ?");
    EXPECT_EQ(row(1), "ab");
    expect_cursor_at(0, 2);
    EXPECT_EQ(field(), "ab");
}

}  // namespace
