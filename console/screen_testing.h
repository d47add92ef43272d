// Hooks of the text screen that only tests use.
#pragma once

// Forgets the handles, the screen area, the view rows and a pending wrap, so the next operation is a first use again.
void screen_reset_state();
