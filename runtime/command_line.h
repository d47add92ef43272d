// The command line: no arguments start the game; --help and --version answer on standard output and end; anything
// else is refused with one line on standard error.
#pragma once

#include <string>

enum class CommandLineAction { Play, Help, Version, Refuse };

struct CommandLine {
    CommandLineAction action;
    std::string refused;  // the first argument that was refused, when the action is Refuse
};

// The exit statuses of an answered command line: a refused one, and an answer that could not be written.
constexpr int COMMAND_LINE_REFUSED_STATUS = 2;
constexpr int COMMAND_LINE_WRITE_FAILED_STATUS = 1;
// What command_line_answer gives when the arguments ask for the game.
constexpr int COMMAND_LINE_PLAY = -1;

// What the arguments ask for; argv[0] is the program's name and is not an argument.
CommandLine command_line_read(int argc, const char* const* argv);

// The texts of the answers, each ending in a line end.
std::string command_line_usage();
std::string command_line_version();
std::string command_line_refusal(const std::string& argument);

// Answers a command line that asks for something other than the game: writes the answer and gives the exit status.
// Gives COMMAND_LINE_PLAY, writing nothing, when the arguments ask for the game.
int command_line_answer(int argc, const char* const* argv);
