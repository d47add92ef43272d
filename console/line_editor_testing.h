// Hooks of the line editor that only tests use.
#pragma once

// Back to the state at program start: a fresh editor with no line and no lead.
void line_editor_reset_state();
