// For tests of the terminal layer: all of its state forgotten.
#pragma once

namespace posix {

// Forgets all state, as if the layer had never been used (the exit step stays registered).
void tty_session_reset_state();

}  // namespace posix
