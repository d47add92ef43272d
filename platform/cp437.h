// Code page 437 as a console cell shows it: the glyph of every byte, and the byte of a glyph.
#pragma once

#include <cstdint>

namespace platform {

// The Unicode code point a cell holding the byte shows (bytes 1 to 31 and 127 as their graphic glyphs).
extern const uint16_t Cp437ToUnicodeTable[256];

// The byte whose glyph is the code point, or -1 when code page 437 has none. Code points 1 to 31 and 127 (control
// characters) map to themselves, so that key input keeps its control bytes.
int unicode_to_cp437(uint32_t code_point);

}  // namespace platform
