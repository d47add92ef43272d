// The hunt game played through whole sessions: redirected answers with the exact bytes written, and the console
// screen cells of the first screens.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "console/line_input.h"
#include "console_fixture.h"
#include "game/game.h"
#include "platform/memory/memory_console.h"
#include "runtime/random.h"
#include "runtime/random_testing.h"
#include "screens_data.h"

namespace {

using Items = std::vector<std::string>;

// --- Expected output in stream mode: no screen clears, no prompts, CR LF line ends -------------------------------

// Each text as a whole line.
std::string lines(std::initializer_list<std::string> texts) {
    std::string out;
    for (const std::string& text : texts) out += text + "\r\n";
    return out;
}

// The rows of a screen of tests/screens.json: the names of the items held (or nothing held) in place of its {held}
// row, the seashells in place of {shells}.
template <size_t N>
std::vector<std::string> drawn(const std::string_view (&screen)[N], const Items& items = {}, int shells = 12) {
    std::vector<std::string> rows;
    for (const std::string_view row : screen) {
        if (row == "{held}") {
            rows.insert(rows.end(), items.begin(), items.end());
            if (items.empty()) rows.emplace_back(screens_data::NOTHING_HELD);
            continue;
        }
        std::string text(row);
        const size_t at = text.find("{shells}");
        if (at != std::string::npos) text.replace(at, std::string_view("{shells}").size(), std::to_string(shells));
        rows.push_back(text);
    }
    return rows;
}

// What a screen writes to a redirected standard output: every row but the prompt's, each a whole line.
std::string stream(const std::vector<std::string>& rows) {
    std::string out;
    for (const std::string& row : rows) {
        if (row != screens_data::PROMPT) out += row + "\r\n";
    }
    return out;
}

std::string menu(const Items& items = {}) { return stream(drawn(screens_data::MENU, items)); }

std::string cave(int shells = 12, const Items& items = {}) { return stream(drawn(screens_data::CAVE, items, shells)); }

const std::string NOT_ENOUGH = stream(drawn(screens_data::NOT_ENOUGH));
const std::string HERD = std::string(screens_data::HUNT_WON[1]);
// The first hunt of a run without the mammoth hide: the herd is found, and the second draw keeps the player away.
const std::string FIRST_HUNT = stream(drawn(screens_data::HUNT_NOT_CLOSE));
// The second such hunt: the herd is found and the player gets close.
const std::string SECOND_HUNT_START = lines({"", HERD});

const Items SPEAR = {"SPEAR"};
const Items SPEAR_STONES_KNIFE = {"SPEAR", "FIRE-MAKING STONES", "KNIFE"};

// The answers that buy spear, knife and stones (leaving 2 seashells), fail once and win the second hunt, each a line.
const std::string WINNING_ANSWERS = [] {
    std::string answers;
    for (const std::string_view answer : screens_data::WINNING_ANSWERS) answers += std::string(answer) + "\n";
    return answers;
}();
const std::string WINNING_OUTPUT = menu() + cave() + cave(8, SPEAR) + cave(5, {"SPEAR", "KNIFE"}) +
                                   cave(2, SPEAR_STONES_KNIFE) + menu(SPEAR_STONES_KNIFE) + FIRST_HUNT +
                                   menu(SPEAR_STONES_KNIFE) + stream(drawn(screens_data::HUNT_WON));

// --- Running sessions -----------------------------------------------------------------------------------------------

// Every service back to its program-start state, on a fresh 80 x 25 console.
void reset_program() {
    reset_console(80, 25, 0, 24);
    line_input_reset_state();
    keyboard_reset_state();
    random_reset_state();
}

struct Session {
    std::string output;   // bytes written to redirected standard output
    int status = -1;      // exit status, -1 when the program did not end
    size_t consumed = 0;  // bytes of the answers read
};

// Runs the program over redirected answers until it ends; the end of the answers ends it with status 0.
Session play(const std::string& answers) {
    reset_program();
    memory_console::State& console = memory_console::state();
    console.input_is_console = false;
    console.output_is_console = false;
    console.stdin_bytes = answers;
    Session session;
    try {
        start_program();
    } catch (const memory_console::ProgramExit& exit) {
        session.status = exit.status;
    }
    session.output = console.stream_output;
    session.consumed = console.stdin_position;
    return session;
}

struct Row {
    std::string answers;   // the answer lines after the common beginning, without the last line end
    std::string expected;  // output after the common beginning's
};

// Plays the beginning and each row's answers, and compares the whole output; every session must end at the
// end of the answers, having read them all.
void expect_sessions(const std::string& beginning, const std::string& beginning_output, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        const Session session = play(beginning + row.answers + "\n");
        EXPECT_EQ(session.output, beginning_output + row.expected) << "answers: " << row.answers;
        EXPECT_EQ(session.status, 0) << "answers: " << row.answers;
    }
}

// --- Main menu ------------------------------------------------------------------------------------------------------

TEST(GameTest, FreshRunShowsTheMenuAndEndsAtTheEndOfInput) {
    const Session session = play("");
    EXPECT_EQ(session.output, menu());
    EXPECT_EQ(session.status, 0);
}

TEST(GameTest, MenuAnswersRoundToTheirChoice) {
    // Beginning: buy the spear, so that a new game (nothing held) differs from the menu again (spear held).
    const std::string beginning = "1\n1\n7\n";
    const std::string beginning_output = menu() + cave() + cave(8, SPEAR) + menu(SPEAR);
    const std::string cave_again = cave(8, SPEAR);
    const std::string new_game = menu();
    const std::string menu_again = menu(SPEAR);
    expect_sessions(beginning, beginning_output,
                    {
                        {"1", cave_again},
                        {" 1", cave_again},
                        {"1.4", cave_again},
                        {"1.5", FIRST_HUNT},
                        {"2", FIRST_HUNT},
                        {"2.5", FIRST_HUNT},
                        {"3", new_game},
                        {"3.4", new_game},
                        {"3.5", menu_again},
                        {"0", menu_again},
                        {"0.4", menu_again},
                        {"-1", menu_again},
                        {"4", menu_again},
                        {"", menu_again},
                        {"WORD", menu_again},
                        {"1E+39", menu_again},       // infinite in single precision: low 32 bits 0
                        {"4294967297", menu_again},  // 2^32 in single precision: low 32 bits 0
                        {"-4294967295", menu_again},
                    });
}

// --- Supply cave ----------------------------------------------------------------------------------------------------

TEST(GameTest, CaveAnswersBuyRefuseLeaveOrShowTheCaveAgain) {
    const Items stick = {"DIGGING STICK"};
    const Items spear_stick = {"SPEAR", "DIGGING STICK"};
    expect_sessions("1\n", menu() + cave(),
                    {
                        {"1", cave(8, SPEAR)},
                        {"1\n1", cave(8, SPEAR) + cave(4, SPEAR)},
                        {"1.5", cave(10, stick)},
                        {"2.5", cave(10, stick)},
                        {"6.5", cave(10, {"EXTRA FOOD"})},
                        {"6.7", cave()},
                        {"6.99", cave()},
                        {"7", menu()},
                        {"7.0", menu()},
                        {"7.2", cave()},
                        {"8", cave()},
                        {"0", cave()},
                        {"0.9", cave()},
                        {"-2", cave()},
                        {"", cave()},
                        {"WORD", cave()},
                        // Listed in item-number order, whatever the order of buying.
                        {"5\n3\n2", cave(9, {"MAMMOTH HIDE"}) + cave(6, {"FIRE-MAKING STONES", "MAMMOTH HIDE"}) +
                                        cave(4, {"DIGGING STICK", "FIRE-MAKING STONES", "MAMMOTH HIDE"})},
                        // A price equal to the seashells left is taken; then the spear is refused, and the answer
                        // at the pause (7, which would leave the cave) is dropped.
                        {"1\n1\n2\n2\n1\n7", cave(8, SPEAR) + cave(4, SPEAR) + cave(2, spear_stick) +
                                                 cave(0, spear_stick) + NOT_ENOUGH + cave(0, spear_stick)},
                    });
}

TEST(GameTest, StartingOverRestoresTwelveSeashellsAndEmptyHoldings) {
    const Session session = play("1\n6\n7\n3\n1\n");
    EXPECT_EQ(session.output, menu() + cave() + cave(10, {"EXTRA FOOD"}) + menu({"EXTRA FOOD"}) + menu() + cave());
}

// --- Mammoth hunt ---------------------------------------------------------------------------------------------------

TEST(GameTest, HuntsFollowTheRandomSequenceAndTheItemsHeld) {
    const std::string searched_no_food = lines({"YOU HAVE SEARCHED ALL DAY.", "YOU HAVE NO FOOD. RETURN HOME"});
    const std::string no_spear = lines({"YOU HAVE NO SPEAR. RETURN HOME"});
    const std::string kill_and_cut = lines({"YOU KILL A MAMMOTH!", "YOU CUT IT UP AND HEAD HOME"});
    const std::string snow_without_stones = lines({"BUT IT STARTS TO SNOW", "YOU DROP YOUR CATCH AND RUN HOME"});
    const std::string hide = lines({"YOU HIDE UNDER YOUR MAMMOTH SKIN."});
    const Items spear_knife = {"SPEAR", "KNIFE"};
    const Items spear_knife_hide = {"SPEAR", "KNIFE", "MAMMOTH HIDE"};
    const Items food = {"EXTRA FOOD"};
    expect_sessions(
        "", "",
        {
            // Draws 1-2: herd, kept away; 3-4: herd, close, no spear; 5: a fruitless day without food.
            {"2\n\n2\n\n2\n",
             menu() + FIRST_HUNT + menu() + SECOND_HUNT_START + no_spear + menu() + searched_no_food + menu()},
            // The spear alone: the second hunt kills and stops at the knife.
            {"1\n1\n7\n2\n\n2\n", menu() + cave() + cave(8, SPEAR) + menu(SPEAR) + FIRST_HUNT + menu(SPEAR) +
                                      SECOND_HUNT_START +
                                      lines({"YOU KILL A MAMMOTH!", "YOU HAVE NO KNIFE. RETURN HOME"}) + menu(SPEAR)},
            // Spear and knife: the snow always follows the cut, and without stones the catch is lost; the cave
            // afterwards shows the seashells and holdings untouched.
            {"1\n1\n4\n7\n2\n\n2\n\n1", menu() + cave() + cave(8, SPEAR) + cave(5, spear_knife) + menu(spear_knife) +
                                            FIRST_HUNT + menu(spear_knife) + SECOND_HUNT_START + kill_and_cut +
                                            snow_without_stones + menu(spear_knife) + cave(5, spear_knife)},
            // The hide: no draw at the herd, so the second hunt takes draw 3 (herd) and draw 4 for the snow.
            {"1\n5\n1\n4\n7\n2\n\n2\n", menu() + cave() + cave(9, {"MAMMOTH HIDE"}) +
                                            cave(5, {"SPEAR", "MAMMOTH HIDE"}) + cave(2, spear_knife_hide) +
                                            menu(spear_knife_hide) + SECOND_HUNT_START + hide + kill_and_cut +
                                            snow_without_stones + menu(spear_knife_hide) + SECOND_HUNT_START + hide +
                                            kill_and_cut + snow_without_stones + menu(spear_knife_hide)},
            // The extra food carries the fruitless day of draw 5 and is still held afterwards.
            {"1\n6\n7\n2\n\n2\n\n2\n\n1", menu() + cave() + cave(10, food) + menu(food) + FIRST_HUNT + menu(food) +
                                              SECOND_HUNT_START + no_spear + menu(food) +
                                              lines({"YOU HAVE SEARCHED ALL DAY.", "YOU EAT YOUR EXTRA FOOD."}) +
                                              FIRST_HUNT + menu(food) + cave(10, food)},
            // Spear, knife and stones: the second hunt survives the snow and wins (the empty line after the
            // answers declines a new game).
            {WINNING_ANSWERS, WINNING_OUTPUT},
        });
}

// --- Play again -----------------------------------------------------------------------------------------------------

TEST(GameTest, PlayAgainAnswersStartANewGameOrEndTheProgram) {
    // After a yes: a new game (12 seashells, nothing held), then a hunt that takes draws 6 and 7 of the run:
    // herd, close, no spear. A restarted sequence would keep the player away instead.
    const std::string after_yes = "1\n7\n2\n";
    const std::string new_game_output =
        menu() + cave() + menu() + SECOND_HUNT_START + lines({"YOU HAVE NO SPEAR. RETURN HOME"});
    struct PlayAgainRow {
        std::string answer;
        bool new_game;
        std::string extra_output;  // what the rest of a line after the answer's field does
    };
    const PlayAgainRow rows[] = {
        {"y", true, ""},
        {"Y", true, ""},
        {" y", true, ""},
        {"\"y\"", true, ""},
        // The rest of the line is the next field: a menu answer that selects nothing.
        {"y,xx", true, menu()},
        {"n", false, ""},
        {"N", false, ""},
        {"YES", false, ""},
        {"", false, ""},
        {"y ", false, ""},
    };
    for (const PlayAgainRow& row : rows) {
        const std::string answers = WINNING_ANSWERS + row.answer + "\n" + after_yes;
        const Session session = play(answers);
        EXPECT_EQ(session.status, 0) << row.answer;
        if (row.new_game) {
            EXPECT_EQ(session.output, WINNING_OUTPUT + row.extra_output + new_game_output) << row.answer;
            EXPECT_EQ(session.consumed, answers.size()) << row.answer;
        } else {
            EXPECT_EQ(session.output, WINNING_OUTPUT) << row.answer;
            EXPECT_EQ(session.consumed, WINNING_ANSWERS.size() + row.answer.size() + 1) << row.answer;
        }
    }
}

// --- Console screens ------------------------------------------------------------------------------------------------

// Runs the program on the in-memory console with the keys queued, until it waits for keys that do not come.
void play_on_console(const std::string& keys) {
    reset_program();
    memory_console::queue_text(keys);
    EXPECT_THROW(start_program(), memory_console::InputExhausted);
}

// The window shows the screen's rows (trailing blanks cut) from its top, the cursor behind the last row's prompt.
void expect_window_screen(const std::vector<std::string>& rows) {
    const memory_console::State& console = memory_console::state();
    for (int row = 0; row < console.height; ++row) {
        std::string expected = row < static_cast<int>(rows.size()) ? rows[row] : "";
        expected.erase(expected.find_last_not_of(' ') + 1);
        EXPECT_EQ(memory_console::window_row_text(row), expected) << "row " << row;
    }
    EXPECT_EQ(console.cursor.x, static_cast<int>(screens_data::PROMPT.size()));
    EXPECT_EQ(console.cursor.y, static_cast<int>(rows.size()) - 1);
}

TEST(GameTest, FreshMenuOnTheConsole) {
    play_on_console("");
    expect_window_screen(drawn(screens_data::MENU));
}

TEST(GameTest, FreshCaveOnTheConsole) {
    play_on_console("1\r");
    expect_window_screen(drawn(screens_data::CAVE));
}

}  // namespace
