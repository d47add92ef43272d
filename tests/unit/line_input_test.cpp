// Line input: fields of typed lines and of redirected input, the prompt, and the end of redirected input.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "console/line_input.h"
#include "console/text_values.h"
#include "tests/unit/console_fixture.h"

namespace {

namespace mc = memory_console;

constexpr double INF = std::numeric_limits<double>::infinity();

// Typed tests queue their keys before calling input_prompt, because the prompt itself takes and
// echoes the typed line; read_field then splits fields from it. With redirected input the prompt
// prints nothing, and it is where the end of input ends the program.
class LineInputTest : public ConsoleFixture {
protected:
    void SetUp() override { fresh(); }

    // Table tests call this again for each row, so that screen text and unread input from one row
    // cannot affect the next.
    static void fresh() {
        reset_console(80, 25, 0, 24);
        keyboard_reset_state();
        service_outcome = OUTCOME_SUCCESS;
    }

    // Redirected standard input holding the bytes.
    static void redirect_input(const std::string& bytes) {
        console().input_is_console = false;
        console().stdin_bytes = bytes;
    }

    // One prompt and its field.
    static Text next_field() {
        input_prompt("");
        // The old text shows that an empty field overwrites the variable instead of leaving it
        // alone.
        Text value = "old value";
        read_field(value);
        EXPECT_EQ(service_outcome, OUTCOME_SUCCESS);
        return value;
    }

    // Types the keys and Enter at a prompt and gives the field.
    static Text typed_field(const std::string& keys) {
        mc::queue_text(keys + "\r");
        return next_field();
    }

    // The status the program ended with at the next prompt, or -1 when it went on.
    static int exit_status_at_next_prompt() {
        // The in-memory platform reports a program end by throwing ProgramExit, so the test
        // survives it and can read the status. -1 stays distinct from the orderly status 0.
        try {
            input_prompt("");
        } catch (const mc::ProgramExit& exit) {
            return exit.status;
        }
        return -1;
    }
};

std::string without_trailing_blanks(std::string text) {
    // For a text of blanks alone, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The field is kept as text and parse_number uses its leading numeric part: "3abc" gives 3, "1e"
// gives 1, and "0x3" gives 0 because the number stops at the x. Sixteen hexadecimal F digits give
// -1, the signed reading of 64 set bits.
TEST_F(LineInputTest, TypedLinesGiveTheirFirstFieldAndItsNumber) {
    struct Row {
        std::string keys;
        Text field;
        double number;
    };
    // clang-format off
    const Row rows[] = {
        {"1", "1", 1},
        {"2", "2", 2},
        {" 7", "7", 7},
        {"2.5", "2.5", 2.5},
        {"abc", "abc", 0},
        {"&H3", "&H3", 3},
        {"&h3", "&h3", 3},
        {"&B11", "&B11", 3},
        {"&O3", "&O3", 3},
        {"1e1", "1e1", 10},
        {"1D1", "1D1", 10},
        {"", "", 0},
        {"   ", "", 0},
        {"1,2", "1", 1},
        {"1 2", "1 2", 1},
        {"3abc", "3abc", 3},
        {"-1", "-1", -1},
        {".5", ".5", 0.5},
        {"1e", "1e", 1},
        {"0x3", "0x3", 0},
        {"&HFFFFFFFFFFFFFFFF", "&HFFFFFFFFFFFFFFFF", -1},
        {"&H", "&H", 0},
        {"& H3", "& H3", 0},
        {"1e400", "1e400", INF},
        {"\"7\"", "7", 7},
    };
    // clang-format on
    for (const Row& row : rows) {
        fresh();
        Text field = typed_field(row.keys);
        EXPECT_EQ(field, row.field) << '"' << row.keys << '"';
        EXPECT_EQ(parse_number(field), row.number) << '"' << row.keys << '"';
        // The echo holds the whole typed line, not just the field: "1,2" shows as "? 1,2". An
        // empty line leaves "? ", which is trimmed to "?" before the comparison.
        EXPECT_EQ(mc::window_row_text(0), without_trailing_blanks("? " + row.keys)) << '"' << row.keys << '"';
    }
}

// Leading blanks are dropped but trailing ones stay, so " y" counts as yes and "y " does not.
// Quotes protect a leading blank, which makes "\" y\"" a no.
TEST_F(LineInputTest, PlayAgainAnswersCompareWithYAfterUpperCase) {
    struct Row {
        std::string keys;
        Text field;
        bool yes;
    };
    // clang-format off
    const Row rows[] = {
        {"y", "y", true},       {"Y", "Y", true},       {" y", "y", true},     {"y ", "y ", false},
        {"yes", "yes", false},  {"\"y\"", "y", true},   {"\" y\"", " y", false}, {"y,n", "y", true},
        {"n", "n", false},      {"", "", false},
    };
    // clang-format on
    for (const Row& row : rows) {
        fresh();
        Text field = typed_field(row.keys);
        EXPECT_EQ(field, row.field) << '"' << row.keys << '"';
        EXPECT_EQ(compare_text(upper_case(field), "Y") == 0, row.yes) << '"' << row.keys << '"';
    }
}

TEST_F(LineInputTest, BytesAbove127AreOrdinaryCharactersOfTheField) {
    const Text bytes = "\x80\xb0\xe9\xfe\xff";
    // The cast through uint8_t keeps bytes above 127 from being sign-extended into negative values
    // where char is signed. The key is queued with zero codes, so the character byte alone
    // identifies it.
    for (char byte : bytes) mc::queue_key(static_cast<uint8_t>(byte), 0, 0);
    // The comma shows that a delimiter is still recognised after high bytes.
    mc::queue_text(",x\r");
    EXPECT_EQ(next_field(), bytes);
    EXPECT_EQ(mc::window_row_text(0), "? " + bytes + ",x");
}

TEST_F(LineInputTest, ThePromptTextComesBeforeTheQuestionMark) {
    mc::queue_text("x\r");
    input_prompt("NAME");
    EXPECT_EQ(mc::window_row_text(0), "NAME? x");
    // Enter has moved the cursor to the start of the next row by the time the prompt returns.
    expect_cursor_at(0, 1);
}

// After "1" is read, ",2" is still pending. The second prompt drops it, so the next field is "3"
// and not "2". Redirected input behaves differently and keeps the rest of its line across prompts.
TEST_F(LineInputTest, ANewPromptDiscardsWhatTheLastFieldLeftUnread) {
    EXPECT_EQ(typed_field("1,2"), "1");
    EXPECT_EQ(typed_field("3"), "3");
}

TEST_F(LineInputTest, FieldsOfTheTypedLineFollowEachOtherWithinOneLine) {
    mc::queue_text("\"a,b\" , c,\"d\"e\r");
    input_prompt("");
    // The comma inside quotes belongs to the first field. After its closing quote the blank and
    // one comma are skipped, then the blank before c goes. Nothing separates "d" from e, so e
    // simply starts the next field. Once the line is used up, further reads give empty fields.
    const Text expected[] = {"a,b", "c", "d", "e", "", ""};
    for (const Text& field : expected) {
        Text value = "old";
        read_field(value);
        EXPECT_EQ(value, field);
    }
}

TEST_F(LineInputTest, RedirectedInputIsReadWithoutPromptOrEcho) {
    redirect_input("1,2\n3\n");
    EXPECT_EQ(next_field(), "1");
    // The second prompt continues on the same line, since redirected input is one stream of
    // fields.
    EXPECT_EQ(next_field(), "2");
    EXPECT_EQ(next_field(), "3");
    EXPECT_EQ(exit_status_at_next_prompt(), 0);
    EXPECT_TRUE(console().stream_output.empty());
    for (int r = 0; r < 25; ++r) EXPECT_EQ(mc::window_row_text(r), "") << r;
    expect_cursor_at(0, 0);
}

// The end is noticed at a prompt, never while a listed field is read. A comma before the line end
// still owes one empty field, so "1,\n" gives "1" and "" first, and an unfinished last line or
// open quote still yields its text.
TEST_F(LineInputTest, TheEndOfRedirectedInputEndsTheProgramAtThePrompt) {
    struct Row {
        std::string bytes;
        std::vector<Text> fields;
    };
    // clang-format off
    const Row rows[] = {
        {"", {}},
        {"1,\n", {"1", ""}},
        {"1\r\n2\n", {"1", "2"}},
        {"1\n2\n", {"1", "2"}},
        {"5\x1a" "7\n", {"5"}},   // byte 26 ends the input
        {"\x1a" "7\n", {}},
        {"last", {"last"}},        // no line end at the end
        {"\"open", {"open"}},
        {"\n\n", {"", ""}},
    };
    // clang-format on
    for (const Row& row : rows) {
        fresh();
        redirect_input(row.bytes);
        for (const Text& field : row.fields) EXPECT_EQ(next_field(), field) << '"' << row.bytes << '"';
        EXPECT_EQ(exit_status_at_next_prompt(), 0) << '"' << row.bytes << '"';
        EXPECT_TRUE(console().stream_output.empty());
    }
}

TEST_F(LineInputTest, ReadFieldSplitsRedirectedInput) {
    struct Row {
        std::string bytes;
        std::vector<Text> fields;
    };
    // Strings holding a zero byte are built with an explicit length, as the literal would
    // otherwise stop there. In "a\0b,c\n" the field reads as "a", the b is dropped, and the comma
    // still leads on to "c". In "\"a\nb\"\n" the line end closes the first field, so the later
    // quote falls inside an unquoted field and is stored.
    const Row rows[] = {
        {"\"a,b\"\n", {"a,b"}},
        {"  \t x y ,z\n", {"x y ", "z"}},  // leading blanks and tabs go, inner and trailing ones stay
        {"a,,b\n", {"a", "", "b"}},
        {"\"q\"  ,r\n", {"q", "r"}},  // after a closing quote: blanks, then one delimiter
        {"\"q\" x\n", {"q", "x"}},    // any other byte begins the next field
        {"\"x\"\"y\"\n", {"x", "y"}},
        {"\"q\"\rr\n", {"q", "r"}},  // a lone carriage return ends the line
        {"a\rb\n", {"a", "b"}},
        {"a\r", {"a"}},
        {"\"a\nb\"\n", {"a", "b\""}},  // a line end closes a quoted field
        {"\"a, b\n", {"a, b"}},
        {"a\"b\n", {"a\"b"}},  // a quote inside an unquoted field is stored
        {"\"\"\n", {""}},
        {"\t\"  sp\"\n", {"  sp"}},
        {std::string("a\0b,c\n", 6), {"a", "c"}},  // a zero byte cuts the field short
        {std::string("\0b\n", 3), {""}},
        {"\xff\x80\n", {"\xff\x80"}},
    };
    for (const Row& row : rows) {
        fresh();
        redirect_input(row.bytes);
        for (const Text& field : row.fields) EXPECT_EQ(next_field(), field) << '"' << row.bytes << '"';
        // This also proves that the listed fields used up the input: a leftover field would let
        // the prompt go on and give -1.
        EXPECT_EQ(exit_status_at_next_prompt(), 0) << '"' << row.bytes << '"';
    }
}

TEST_F(LineInputTest, AFieldEndsAtIts4096thByteAndTheNextBeginsRightAfter) {
    struct Row {
        std::string bytes;
        std::vector<Text> fields;
    };
    // A cut field does not consume what follows it. With 4096 bytes the line end is still unread
    // and yields an empty field, while with 4095 it ends the field normally. 5000 bytes split into
    // 4096 and 904. The opening quote does not count towards the limit.
    const Row rows[] = {
        {std::string(4096, 'x') + "\n", {Text(4096, 'x'), ""}},
        {std::string(4095, 'x') + "yz\n", {Text(4095, 'x') + "y", "z"}},
        {std::string(5000, 'x') + "\n", {Text(4096, 'x'), Text(904, 'x')}},
        {std::string(4095, 'x') + "\n", {Text(4095, 'x')}},
        // The closing quote after a cut opens the next field.
        {"\"" + std::string(4096, 'q') + "\"\n", {Text(4096, 'q'), ""}},
    };
    for (const Row& row : rows) {
        fresh();
        redirect_input(row.bytes);
        for (const Text& field : row.fields) EXPECT_EQ(next_field(), field);
        EXPECT_EQ(exit_status_at_next_prompt(), 0);
    }
}

}  // namespace
