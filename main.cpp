// Program entry: the run-time first, then the game.
#include "game/game.h"
#include "runtime/lifecycle.h"

int main() {
    init_services();
    start_program();
}
