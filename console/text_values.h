// The text values: the rules that turn text into a number, into capitals, and into an order, as the game applies
// them to prices and answers.
#pragma once

#include "console/text.h"

// Leading blanks, then the &B/&H/&O prefix form or the longest decimal beginning; anything else gives 0.
double parse_number(const Text& text);

// A copy with a to z made capitals; every other byte unchanged.
Text upper_case(const Text& text);

// -1, 0 or 1 by unsigned bytes, then by length.
int compare_text(const Text& a, const Text& b);
