// The command line: what each set of arguments asks for, and the texts of the answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/command_line.h"

namespace {

// Reads the arguments as the program would, with its name in front.
CommandLine read(std::vector<const char*> arguments) {
    // The vector is this function's own copy, so the row it came from keeps its arguments
    // unchanged for the label made later.
    arguments.insert(arguments.begin(), "mammoth-hunt");
    // Unlike a real argv, the array has no null pointer after its last entry, so the reader has to
    // go by the count, which is 1 when no arguments are given.
    return command_line_read(static_cast<int>(arguments.size()), arguments.data());
}

// Help wins over version in either order, one bad argument refuses the whole line wherever it
// stands, and options match only in full and in lower case.
TEST(CommandLineTest, EachSetOfArgumentsAsksForOneAction) {
    struct Row {
        std::vector<const char*> arguments;
        CommandLineAction action;
        // Empty for accepted lines but also for a refused empty argument, so only the action tells
        // those apart.
        std::string refused;
    };
    const Row rows[] = {
        {{}, CommandLineAction::Play, ""},
        {{"--help"}, CommandLineAction::Help, ""},
        {{"-h"}, CommandLineAction::Help, ""},
        {{"--version"}, CommandLineAction::Version, ""},
        {{"--version", "--help"}, CommandLineAction::Help, ""},
        {{"--help", "--version"}, CommandLineAction::Help, ""},
        {{"--hel"}, CommandLineAction::Refuse, "--hel"},
        {{"--HELP"}, CommandLineAction::Refuse, "--HELP"},
        {{"-"}, CommandLineAction::Refuse, "-"},
        {{"--"}, CommandLineAction::Refuse, "--"},
        {{""}, CommandLineAction::Refuse, ""},
        {{"cave"}, CommandLineAction::Refuse, "cave"},
        {{"--help", "-x"}, CommandLineAction::Refuse, "-x"},
        {{"-x", "--help"}, CommandLineAction::Refuse, "-x"},
        {{"--help=1"}, CommandLineAction::Refuse, "--help=1"},
    };
    for (const Row& row : rows) {
        const CommandLine line = read(row.arguments);
        // Calling front() on an empty vector is undefined, hence the fixed label.
        const std::string what = row.arguments.empty() ? "(none)" : row.arguments.front();
        EXPECT_EQ(line.action, row.action) << what;
        EXPECT_EQ(line.refused, row.refused) << what;
    }
}

TEST(CommandLineTest, TheUsageNamesTheOptionsTheKeysAndTheManualPage) {
    const std::string usage = command_line_usage();
    // Searching backwards from position 0 can match only there, so this checks the prefix.
    EXPECT_EQ(usage.rfind("Usage: mammoth-hunt [--help | --version]\n", 0), 0u);
    for (const char* part :
         {"--help", "--version", "Backspace", "Delete", "Escape", "Enter", "Ctrl+C", "man 6 mammoth-hunt"}) {
        EXPECT_NE(usage.find(part), std::string::npos) << part;
    }
    // It reads on an 80-column terminal: no line is wider.
    size_t start = 0;
    while (start < usage.size()) {
        const size_t end = usage.find('\n', start);
        // A fatal check, because npos + 1 wraps to 0 and the loop would start over forever.
        ASSERT_NE(end, std::string::npos) << "the usage ends in a line end";
        EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
        start = end + 1;
    }
}

TEST(CommandLineTest, TheVersionIsTheProjectsAndARefusalIsOneLine) {
    EXPECT_EQ(command_line_version(), std::string("mammoth-hunt ") + MH_VERSION + "\n");
    // A dash with text after it is called an option; a plain word or a lone dash is an argument.
    EXPECT_EQ(command_line_refusal("-x"), "mammoth-hunt: unknown option '-x' (try 'mammoth-hunt --help')\n");
    EXPECT_EQ(command_line_refusal("cave"), "mammoth-hunt: unexpected argument 'cave' (try 'mammoth-hunt --help')\n");
    EXPECT_EQ(command_line_refusal("-"), "mammoth-hunt: unexpected argument '-' (try 'mammoth-hunt --help')\n");
}

}  // namespace
