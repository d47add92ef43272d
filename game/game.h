// The hunt game: its record, the main menu, the supply cave, the hunt and the play-again question.
#pragma once

// Loads the supply list, starts a new game and runs it; the run ends when the player declines a new game.
[[noreturn]] void start_program();
