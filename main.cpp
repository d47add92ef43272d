// Program entry: the run-time, then the game. The command line is accepted and ignored: nothing reads argc or argv.
#include "game/game.h"
#include "runtime/lifecycle.h"

int main() {
    init_services();
    start_program();
}
