// Hooks of the line input that only tests use.
#pragma once

// Back to the state at program start: the console source with an empty line, no look-ahead byte.
void line_input_reset_state();
