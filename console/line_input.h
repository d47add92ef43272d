// Line input: the "? " prompt, which runs the line editor (console/line_editor.h), and fields taken from the typed
// line or from redirected standard input.
#pragma once

#include "console/text.h"

// Writes the prompt and "? ", reads one line with the editor and ends the output line (console), or makes the
// redirected input stream the source of the next field (stream).
void input_prompt(const Text& prompt);

// Stores the next field of the pending input into destination.
void read_field(Text& destination);
