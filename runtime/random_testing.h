// Hooks of the random source that only tests use.
#pragma once

// Puts the generator back to its start-of-run state.
void random_reset_state();
