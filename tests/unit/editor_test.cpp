// The line editor behind the "? " prompt: echo, wrapping, scrolling, the editing keys, the cursor and its visibility.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "console/line_editor.h"
#include "console/line_input.h"
#include "platform/virtual_keys.h"
#include "tests/unit/editor_fixture.h"
#include "tests/unit/failing_allocation.h"

namespace {

namespace mc = memory_console;

// A key without a character, as the console reports it: its scan code, virtual key and modifier state.
struct Key {
    uint16_t scan_code;
    uint16_t virtual_key;
    uint32_t state = platform::ENHANCED_KEY;  // the grey keys beside the typing keys
};

// clang-format off
const Key HOME{71, platform::VK_HOME},     END{79, platform::VK_END};
const Key LEFT{75, platform::VK_LEFT},     RIGHT{77, platform::VK_RIGHT};
const Key UP{72, platform::VK_UP},         DOWN{80, platform::VK_DOWN};
const Key DEL{83, platform::VK_DELETE},    INSERT{82, platform::VK_INSERT};
const Key PAGE_UP{73, platform::VK_PRIOR}, PAGE_DOWN{81, platform::VK_NEXT};
// Keys the editor gives no meaning.
const Key F1{59, platform::VK_F1, 0},      F10{68, platform::VK_F1 + 9, 0};
const Key ALT_F4{62, platform::VK_F1 + 3, platform::LEFT_ALT_PRESSED};
const Key CTRL_LEFT{75, platform::VK_LEFT, platform::ENHANCED_KEY | platform::LEFT_CTRL_PRESSED};
// clang-format on

void press(const Key& key, int times = 1) {
    for (int i = 0; i < times; ++i) mc::queue_key(0, key.virtual_key, key.scan_code, key.state);
}

void type(const std::string& keys) { mc::queue_text(keys); }

// A letter key (a to z) held with a modifier, on the US layout: Ctrl gives the letter's control code, Alt the letter.
void press_with(uint32_t modifier, char letter) {
    const platform::LayoutKey* key = platform::virtual_keys_layout_key(static_cast<uint8_t>(letter));
    const bool ctrl = modifier == platform::LEFT_CTRL_PRESSED;
    const uint8_t ch = ctrl ? static_cast<uint8_t>(letter - 'a' + 1) : static_cast<uint8_t>(letter);
    mc::queue_key(ch, key->virtual_key_code, key->virtual_scan_code, modifier);
}
void press_ctrl(char letter) { press_with(platform::LEFT_CTRL_PRESSED, letter); }
void press_alt(char letter) { press_with(platform::LEFT_ALT_PRESSED, letter); }

class EditorTest : public EditorFixture {
protected:
    void SetUp() override { fresh(20, 5); }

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

TEST_F(EditorTest, EscapeOnAnEmptyLineWritesNothing) {
    EXPECT_FALSE(run_prompt());
    const int writes_without_escape = console().write_cells_calls;

    fresh(20, 5);
    type("\x1b\x1b");
    EXPECT_FALSE(run_prompt());
    EXPECT_EQ(console().write_cells_calls, writes_without_escape);
    expect_cursor_at(2, 0);
}

// --- Scenarios: keys typed on a fresh console, and the screen, cursor, beeps and field they leave ----------------

// One step of a scenario: text typed as a US keyboard types it, or a key without a character pressed `times` times.
struct Step {
    std::string text;
    const Key* key = nullptr;
    int times = 1;
};

Step typed(const std::string& text) { return Step{text}; }
Step pressed(const Key& key, int times = 1) { return Step{"", &key, times}; }

// A line typed at the prompt of a fresh console `width` x `height` whose cursor starts on window row `start_row`.
struct Scenario {
    const char* what = "";
    int width = 20;
    int height = 5;
    int start_row = 0;
    std::vector<Step> steps = {};
    // Window rows and the text each must show.
    std::vector<std::pair<int, std::string>> rows = {};
    // The cell the cursor must stand on, when it matters.
    std::optional<std::pair<int, int>> cursor = {};
    // Set: Enter ends the line, whose field this is. Unset: the keys run out before Enter.
    std::optional<Text> field = {};
    // Each one the editor's tone of 1000 Hz.
    int beeps = 0;
};

class EditorScenarioTest : public EditorTest {
protected:
    static void run_scenarios(const std::vector<Scenario>& scenarios) {
        for (const Scenario& s : scenarios) {
            SCOPED_TRACE(s.what);
            fresh(s.width, s.height, s.start_row);
            for (const Step& step : s.steps) {
                if (step.key != nullptr) {
                    press(*step.key, step.times);
                } else {
                    type(step.text);
                }
            }
            EXPECT_EQ(run_prompt(), s.field.has_value());
            for (const auto& [window_row, text] : s.rows) {
                EXPECT_EQ(row(window_row), text) << "window row " << window_row;
            }
            if (s.cursor) expect_cursor_at(s.cursor->first, s.cursor->second);
            EXPECT_EQ(console().beeps, s.beeps);
            if (s.beeps > 0) {
                EXPECT_EQ(console().last_beep_frequency, 1000u);
            }
            if (s.field) {
                EXPECT_EQ(field(), *s.field);
            }
        }
    }
};

const std::string ROW_FULL = "abcdefghijklmnopqr";         // fills the first row behind "? "
const std::string TWO_ROWS = "abcdefghijklmnopqrstuvwxy";  // runs 7 bytes into the second row
const std::string PUSHED_TO_CORNER = "abcdefghijklmnopq";  // on the bottom row, ends one cell before the corner

TEST_F(EditorScenarioTest, LinesWrapAndScrollWithTheCursorOnTheEditPosition) {
    run_scenarios({
        {.what = "typing past the right edge continues on the next row",
         .steps = {typed("abcdefghijklmnopqrstu")},
         .rows = {{0, "? abcdefghijklmnopqr"}, {1, "stu"}},
         .cursor = {{3, 1}}},
        {.what = "a line that fills the first row puts the cursor on the next",
         .steps = {typed(ROW_FULL)},
         .cursor = {{0, 1}}},
        {.what = "Backspace from the first column of a wrapped row goes to the last column above",
         .steps = {typed(ROW_FULL + "\b")},
         .rows = {{0, "? abcdefghijklmnopq"}},
         .cursor = {{19, 0}}},
        {.what = "a key after that Backspace lands in the last column",
         .steps = {typed(ROW_FULL + "\bZ\r")},
         .rows = {{0, "? abcdefghijklmnopqZ"}, {1, ""}},
         .cursor = {{0, 2}},
         .field = "abcdefghijklmnopqZ"},
        {.what = "a line ending in the bottom-right cell scrolls",
         .start_row = 4,
         .steps = {typed(ROW_FULL)},
         .rows = {{3, "? abcdefghijklmnopqr"}, {4, ""}},
         .cursor = {{0, 4}}},
        {.what = "Enter after a line ending in the bottom-right cell scrolls again",
         .start_row = 4,
         .steps = {typed(ROW_FULL + "\r")},
         .rows = {{2, "? abcdefghijklmnopqr"}, {3, ""}, {4, ""}},
         .cursor = {{0, 4}},
         .field = ROW_FULL},
        // An insertion in the middle pushes the line's last byte into the corner without scrolling.
        {.what = "the cursor on the byte in the bottom-right cell",
         .start_row = 4,
         .steps = {typed(PUSHED_TO_CORNER), pressed(LEFT, 2), typed("X"), pressed(RIGHT)},
         .rows = {{4, "? abcdefghijklmnoXpq"}},
         .cursor = {{19, 4}}},
        {.what = "End past the byte in the bottom-right cell scrolls to the new bottom row",
         .start_row = 4,
         .steps = {typed(PUSHED_TO_CORNER), pressed(LEFT, 2), typed("X"), pressed(RIGHT), pressed(END)},
         .rows = {{3, "? abcdefghijklmnoXpq"}, {4, ""}},
         .cursor = {{0, 4}}},
        {.what = "Right past the byte in the bottom-right cell scrolls to the new bottom row",
         .start_row = 4,
         .steps = {typed(PUSHED_TO_CORNER), pressed(LEFT, 2), typed("X"), pressed(RIGHT), pressed(RIGHT)},
         .rows = {{3, "? abcdefghijklmnoXpq"}, {4, ""}},
         .cursor = {{0, 4}}},
        {.what = "Enter on the byte in the bottom-right cell scrolls to the new bottom row",
         .start_row = 4,
         .steps = {typed(PUSHED_TO_CORNER), pressed(LEFT, 2), typed("X"), pressed(RIGHT), typed("\r")},
         .rows = {{2, "? abcdefghijklmnoXpq"}, {3, ""}},
         .cursor = {{0, 4}},
         .field = "abcdefghijklmnoXpq"},
        {.what = "Enter from inside a wrapped line ends the output line after its last byte",
         .steps = {typed(TWO_ROWS), pressed(HOME), typed("\r")},
         .rows = {{1, "stuvwxy"}},
         .cursor = {{0, 2}},
         .field = TWO_ROWS},
        {.what = "an empty line ends right after the prompt",
         .start_row = 4,
         .steps = {typed("\r")},
         .rows = {{3, "?"}},
         .cursor = {{0, 4}},
         .field = ""},
        {.what = "an insertion in the middle that moves the rest into the corner does not scroll yet",
         .start_row = 4,
         .steps = {typed(PUSHED_TO_CORNER), pressed(LEFT, 2), typed("X")},
         .rows = {{4, "? abcdefghijklmnoXpq"}},
         .cursor = {{18, 4}}},
        {.what = "an insertion in the middle that moves the rest past the corner scrolls; the cursor follows",
         .start_row = 4,
         .steps = {typed(PUSHED_TO_CORNER), pressed(LEFT, 2), typed("XY")},
         .rows = {{3, "? abcdefghijklmnoXYp"}, {4, "q"}},
         .cursor = {{19, 3}}},
        {.what = "Enter after insertions that scrolled ends the output line after the last byte",
         .start_row = 4,
         .steps = {typed(PUSHED_TO_CORNER), pressed(LEFT, 2), typed("XYZ\r")},
         .rows = {{2, "? abcdefghijklmnoXYZ"}, {3, "pq"}},
         .cursor = {{0, 4}},
         .field = "abcdefghijklmnoXYZpq"},
    });
}

TEST_F(EditorScenarioTest, EditingKeysMoveAndChangeTheLine) {
    const std::string long_line = std::string(50, 'a') + std::string(50, 'b') + std::string(50, 'c');
    Text up_and_down = long_line;  // X typed one row above position 100, then Y back at position 100
    up_and_down.insert(100, "Y");
    up_and_down.insert(20, "X");
    run_scenarios({
        {.what = "Tab in the middle moves the rest right",
         .steps = {typed("abcd"), pressed(LEFT, 2), typed("\t")},
         .rows = {{0, "? ab      cd"}},
         .cursor = {{10, 0}}},
        {.what = "a key after a Tab in the middle goes after its blanks",
         .steps = {typed("abcd"), pressed(LEFT, 2), typed("\tX\r")},
         .field = "ab      Xcd"},
        {.what = "Escape at the end blanks the line",
         .steps = {typed("abc\x1b")},
         .rows = {{0, "?"}},
         .cursor = {{2, 0}}},
        {.what = "Escape at the end, then a key", .steps = {typed("abc\x1bz\r")}, .rows = {{0, "? z"}}, .field = "z"},
        {.what = "Escape one byte from the end blanks the line",
         .steps = {typed("abc"), pressed(LEFT), typed("\x1b")},
         .rows = {{0, "?"}},
         .cursor = {{2, 0}}},
        {.what = "Escape one byte from the end, then a key",
         .steps = {typed("abc"), pressed(LEFT), typed("\x1bz\r")},
         .rows = {{0, "? z"}},
         .field = "z"},
        {.what = "Escape at the start blanks the line",
         .steps = {typed("abc"), pressed(LEFT, 3), typed("\x1b")},
         .rows = {{0, "?"}},
         .cursor = {{2, 0}}},
        {.what = "Escape at the start, then a key",
         .steps = {typed("abc"), pressed(LEFT, 3), typed("\x1bz\r")},
         .rows = {{0, "? z"}},
         .field = "z"},
        {.what = "Escape on a wrapped line blanks both rows",
         .steps = {typed(TWO_ROWS), pressed(LEFT, 4), typed("\x1b")},
         .rows = {{0, "?"}, {1, ""}},
         .cursor = {{2, 0}}},
        {.what = "Home and End go to the ends of the line",
         .steps = {typed("abcd"), pressed(HOME), typed("X"), pressed(END), typed("Y\r")},
         .rows = {{0, "? XabcdY"}},
         .field = "XabcdY"},
        {.what = "Left and Right stop at the ends of the line, without a sound",
         .steps = {typed("ab"), pressed(LEFT, 3), typed("X"), pressed(RIGHT, 3), typed("Y\r")},
         .field = "XabY"},
        {.what = "Right stops on the byte in the last column",
         .steps = {typed("abcdefghijklmnopqrst"), pressed(HOME), pressed(RIGHT, 17)},
         .cursor = {{19, 0}}},
        {.what = "Right from the last column goes to the first column of the next row",
         .steps = {typed("abcdefghijklmnopqrst"), pressed(HOME), pressed(RIGHT, 18)},
         .cursor = {{0, 1}}},
        {.what = "Left from the first column of a row goes back to the last column above",
         .steps = {typed("abcdefghijklmnopqrst"), pressed(HOME), pressed(RIGHT, 18), pressed(LEFT), typed("X\r")},
         .field = "abcdefghijklmnopqXrst"},
        // Up and Down on 80 columns, from position 100 (column 23 of the second row).
        {.what = "Up goes to the cell straight above",
         .width = 80,
         .height = 25,
         .steps = {typed(long_line), pressed(LEFT, 50), pressed(UP)},
         .cursor = {{22, 0}}},
        {.what = "a second Up finds fewer than 80 bytes before it and does nothing",
         .width = 80,
         .height = 25,
         .steps = {typed(long_line), pressed(LEFT, 50), pressed(UP, 2)},
         .cursor = {{22, 0}}},
        {.what = "Down after Up goes back to the cell straight below",
         .width = 80,
         .height = 25,
         .steps = {typed(long_line), pressed(LEFT, 50), pressed(UP), pressed(DOWN)},
         .cursor = {{22, 1}}},
        {.what = "Down does nothing when the line does not reach that far (100 + 80 > 150)",
         .width = 80,
         .height = 25,
         .steps = {typed(long_line), pressed(LEFT, 50), pressed(DOWN)},
         .cursor = {{22, 1}}},
        {.what = "Up and Down keep the edit position on the cursor",
         .width = 80,
         .height = 25,
         .steps = {typed(long_line), pressed(LEFT, 50), pressed(UP), typed("X"), pressed(DOWN), typed("Y\r")},
         .field = up_and_down},
        {.what = "Delete removes the byte under the cursor",
         .steps = {typed("abcd"), pressed(LEFT, 2), pressed(DEL)},
         .rows = {{0, "? abd"}},
         .cursor = {{4, 0}}},
        {.what = "Delete at the end of the line only beeps",
         .steps = {typed("ab"), pressed(DEL)},
         .rows = {{0, "? ab"}},
         .cursor = {{4, 0}},
         .beeps = 1},
        {.what = "Deletes that reach the end of the line beep there",
         .steps = {typed("abcd"), pressed(LEFT, 2), pressed(DEL, 3), typed("\r")},
         .field = "ab",
         .beeps = 1},
        {.what = "Delete on a wrapped line pulls the next row back",
         .steps = {typed("abcdefghijklmnopqrst"), pressed(HOME), pressed(DEL)},
         .rows = {{0, "? bcdefghijklmnopqrs"}, {1, "t"}},
         .cursor = {{2, 0}}},
    });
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
        press_ctrl('a');  // code 1
        press_alt('x');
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
    press_ctrl('x');  // ignored
    type("ab");
    press_ctrl('h');  // Backspace
    press_ctrl('i');  // Tab
    type("c");
    press_ctrl('j');  // Enter
    ASSERT_TRUE(run_prompt());
    EXPECT_EQ(field(), "a       c");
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
    // The window shrinks while a line is typed and no Ctrl+L follows: the line keeps its width of 20, and Left aims
    // at column 12 of a screen now 10 columns wide.
    fresh(20, 5, 0);
    type(std::string(30, 'a'));
    console().when_idle.push_back([] {
        mc::resize_window(10, 5);
        press(LEFT);
    });
    EXPECT_FALSE(run_prompt());
    expect_cursor_at(9, 1);
    EXPECT_EQ(service_outcome, OUTCOME_SUCCESS);
    EXPECT_TRUE(console().cursor_visible);
}

TEST_F(EditorTest, HomeInALineWhoseStartScrolledAboveTheTopRowDrawsItFromThePromptOnTheTopRow) {
    fresh(20, 3, 2);
    type(std::string(100, 'a'));
    EXPECT_FALSE(run_prompt());
    expect_cursor_at(2, 2);

    fresh(20, 3, 2);
    type(std::string(100, 'a'));
    press(HOME);
    EXPECT_FALSE(run_prompt());
    expect_cursor_at(2, 0);
    EXPECT_EQ(row(0), "? " + std::string(18, 'a'));
    EXPECT_EQ(row(1), std::string(20, 'a'));
    EXPECT_EQ(row(2), std::string(20, 'a'));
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
