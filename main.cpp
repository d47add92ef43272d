// Program entry: the command line first (only --help and --version are answered), then the run-time, then the game.
#include "game/game.h"
#include "runtime/command_line.h"
#include "runtime/lifecycle.h"

int main(int argc, char** argv) {
    const int answered = command_line_answer(argc, argv);
    if (answered != COMMAND_LINE_PLAY) return answered;
    init_services();
    start_program();
}
