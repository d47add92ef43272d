// The line editor behind the "? " prompt: one line typed at the cursor with the editing keys, and the cursor rule it
// moves by.
#pragma once

#include "console/text.h"

// The line editor behind every prompt; returns the typed line.
Text edit_line();

// Moves the editor's cursor by delta cells along the layout of the line (the cursor rule, with its corner rule); for
// the editor's keys only.
void move_cursor_by(long long delta);

// What stands before the line's first byte on its row, the prompt and its mark, drawn again when a redraw writes that
// row; set by the prompt around its edit_line, and cleared after it.
void line_editor_set_lead(const Text& prompt, const char* mark);
void line_editor_clear_lead();
