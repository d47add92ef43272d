// Line input: the "? " prompt with its line editor, and fields taken from the typed line or from redirected standard
// input.
#pragma once

#include "console/text.h"

// Writes the prompt and "? ", reads one line with the editor and ends the output line (console), or makes the
// redirected input stream the source of the next field (stream).
void input_prompt(const Text& prompt);

// Stores the next field of the pending input into destination.
void read_field(Text& destination);

// The line editor behind every prompt; returns the typed line.
Text edit_line();

// Moves the editor's cursor by delta cells along the layout of the line (the cursor rule, with its corner rule); for
// the editor's keys only.
void move_cursor_by(long long delta);
