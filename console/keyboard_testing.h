// Hooks of the keyboard reader that only tests use.
#pragma once

// Empties KeyBuffer, ends any Alt composition and forgets that the control handler was installed.
void keyboard_reset_state();
