// The command line: no arguments start the game; --help and --version answer on standard output and end; anything
// else is refused with one line on standard error. This runs before the console services are first used, so the
// terminal is never touched when the program only answers.
#include "runtime/command_line.h"

#include <cstdio>
#include <cstring>

#ifndef MH_VERSION
#error "MH_VERSION (the project's version) must be defined by the build"
#endif

namespace {

constexpr char PROGRAM_NAME[] = "mammoth-hunt";

// The usage: what the game is, how it is answered, its keys and where the manual page is.
constexpr char USAGE_TEXT[] =
    "Usage: mammoth-hunt [--help | --version]\n"
    "\n"
    "A small text game for the terminal: trade twelve seashells for supplies in the\n"
    "supply cave, then go on a mammoth hunt. Every answer is a line typed at the \"? \"\n"
    "prompt and ended with Enter; its first field (up to a comma) counts. Answers may\n"
    "also come from a pipe or a file, one field per prompt.\n"
    "\n"
    "Keys at the prompt:\n"
    "  printable keys      insert their character (code page 437 only)\n"
    "  Backspace, Delete   remove the character before, under the cursor\n"
    "  Left, Right         move by one character\n"
    "  Home, End           move to the start, the end of the line\n"
    "  Up, Down            move one screen row within a long line\n"
    "  Tab                 insert blanks up to the next tab stop (every 8 characters)\n"
    "  Escape              clear the line\n"
    "  Enter               end the line\n"
    "  Alt+keypad digits   the character of that number (kitty keyboard protocol)\n"
    "  Ctrl+L              draw the screen again, the line where it was\n"
    "  Ctrl+C              end the game at once\n"
    "\n"
    "Options:\n"
    "  -h, --help          show this help and end\n"
    "      --version       show the version and end\n"
    "\n"
    "More in the manual page: man 6 mammoth-hunt\n";

// The arguments the program knows.
struct KnownArgument {
    const char* spelling;
    CommandLineAction action;
};

constexpr KnownArgument KnownArgumentTable[] = {
    {"--help", CommandLineAction::Help},
    {"-h", CommandLineAction::Help},
    {"--version", CommandLineAction::Version},
};

// The action an argument names, or Refuse when the program does not know it.
CommandLineAction argument_action(const char* argument) {
    for (const KnownArgument& known : KnownArgumentTable) {
        if (std::strcmp(argument, known.spelling) == 0) return known.action;
    }
    return CommandLineAction::Refuse;
}

// Writes the whole text to the stream and flushes it; false when any of it could not be written.
bool write_all(std::FILE* stream, const std::string& text) {
    const size_t written = std::fwrite(text.data(), 1, text.size(), stream);
    return std::fflush(stream) == 0 && written == text.size();
}

}  // namespace

// Every argument must be known; then help goes before the version, whatever their order.
CommandLine command_line_read(int argc, const char* const* argv) {
    CommandLine line{CommandLineAction::Play, std::string()};
    for (int i = 1; i < argc; ++i) {
        const CommandLineAction action = argument_action(argv[i]);
        if (action == CommandLineAction::Refuse) return CommandLine{CommandLineAction::Refuse, argv[i]};
        if (line.action != CommandLineAction::Help) line.action = action;
    }
    return line;
}

std::string command_line_usage() { return USAGE_TEXT; }

std::string command_line_version() { return std::string(PROGRAM_NAME) + " " + MH_VERSION + "\n"; }

// An option the program does not know, or a word that is no option at all: one line that says which and what to do.
std::string command_line_refusal(const std::string& argument) {
    const bool looks_like_option = argument.size() > 1 && argument[0] == '-';
    const std::string what = looks_like_option ? "unknown option" : "unexpected argument";
    return std::string(PROGRAM_NAME) + ": " + what + " '" + argument + "' (try '" + PROGRAM_NAME + " --help')\n";
}

int command_line_answer(int argc, const char* const* argv) {
    const CommandLine line = command_line_read(argc, argv);
    switch (line.action) {
        case CommandLineAction::Play: return COMMAND_LINE_PLAY;
        case CommandLineAction::Help:
            return write_all(stdout, command_line_usage()) ? 0 : COMMAND_LINE_WRITE_FAILED_STATUS;
        case CommandLineAction::Version:
            return write_all(stdout, command_line_version()) ? 0 : COMMAND_LINE_WRITE_FAILED_STATUS;
        case CommandLineAction::Refuse:
            write_all(stderr, command_line_refusal(line.refused));
            return COMMAND_LINE_REFUSED_STATUS;
    }
    return COMMAND_LINE_REFUSED_STATUS;
}
