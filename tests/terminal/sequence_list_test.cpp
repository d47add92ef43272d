// The list of sequences the layer sends (tests/terminal_sequences.def) against the functions that make them and the
// C++ test emulator: each row's example is what its function writes, the emulator takes it without a fault and has
// an effect for every row, and none for a sequence the list no longer has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/terminal_sequences.h"
#include "tests/terminal/screen_emulator.h"

namespace {

struct ExampleRow {
    const char* name;
    const char* form;
    std::string bytes;
    void (*emit)(terminal::Bytes& out);
};

// A row that names no emit_ function fails to compile here.
const ExampleRow ExampleTable[] = {
#define SEQUENCE(name, form, bytes, ...)                 \
    {#name, form, std::string(bytes, sizeof(bytes) - 1), \
     [](terminal::Bytes& out) { terminal::emit_##name(out __VA_OPT__(, ) __VA_ARGS__); }},
#include "tests/terminal_sequences.def"
#undef SEQUENCE
};

TEST(SequenceList, EachExampleIsWhatItsFunctionWrites) {
    for (const ExampleRow& row : ExampleTable) {
        terminal::Bytes out;
        row.emit(out);
        EXPECT_EQ(out, row.bytes) << "emit_" << row.name << " no longer writes the example of its row in "
                                  << "tests/terminal_sequences.def";
    }
}

TEST(SequenceList, TheEmulatorHasAnEffectForEveryRow) {
    std::vector<std::string> missing = emulator::Screen::rows_without_effect();
    EXPECT_TRUE(missing.empty()) << "tests/terminal/screen_emulator.h has no effect for these rows of "
                                 << "tests/terminal_sequences.def: " << testing::PrintToString(missing);
}

TEST(SequenceList, TheEmulatorActsOnNothingTheListLacks) {
    std::vector<std::string> stale = emulator::Screen::effects_without_row();
    EXPECT_TRUE(stale.empty()) << "tests/terminal/screen_emulator.h still acts on what the layer no longer sends: "
                               << testing::PrintToString(stale);
}

TEST(SequenceList, TheEmulatorTakesEveryExampleWithoutAFault) {
    for (const ExampleRow& row : ExampleTable) {
        emulator::Screen screen(20, 5);
        screen.feed(row.bytes);
        EXPECT_EQ(screen.unknown_sequences + screen.raw_controls + screen.invalid_utf8, 0)
            << row.name << " (" << row.form << ") is not taken by tests/terminal/screen_emulator.h";
    }
}

// The forms are strict: the neighbours of each listed sequence, which the layer never sends, count as faults.
TEST(SequenceList, TheEmulatorCountsSequencesOutsideTheList) {
    const char* outside[] = {
        "\x1b[6n",  "\x1b[0K",    "\x1b[1K",     "\x1b[2J",   "\x1b[0J",  "\x1b[?25;1l", "\x1b[>1u", "\x1b[<2u",
        "\x1b[?1u", "\x1b[0c",    "\x1b[1;2;3H", "\x1b[a;bH", "\x1b[0m",  "\x1b[=1u",    "\x1b[2 q", "\x1b]0;t\a",
        "\x1b[31m", "\x1b[5;10r", "\x1b[?6h",    "\x1b[4h",   "\x1b[?7l", "\x1b[?6;7l",  "\x1b(0",   "\x1b)B",
    };
    for (const char* bytes : outside) {
        emulator::Screen screen(20, 5);
        screen.feed(bytes);
        EXPECT_GE(screen.unknown_sequences, 1) << testing::PrintToString(std::string(bytes));
    }
    emulator::Screen screen(20, 5);
    screen.feed("\t\x0e\x7f");
    EXPECT_EQ(screen.raw_controls, 3);
}

}  // namespace
