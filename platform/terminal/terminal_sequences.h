// The bytes the terminal layer sends to a terminal, each made by one small function, and the glyph bytes of cells.
//
// Every sequence the layer emits, with its effect (CSI is ESC [):
//   CSI row ; col H   CUP: cursor to a cell (1-based; "CSI row H" for column 1, "CSI H" for the top-left cell)
//   CSI n C           CUF: cursor n columns right, within the row
//   CSI n D           CUB: cursor n columns left, within the row
//   CR                cursor to column 1 of its row
//   BS                cursor one column left
//   CR LF             cursor to column 1 of the next row (never sent on the bottom row)
//   LF                on the bottom row: the screen scrolls up one row, the top row goes into the scrollback;
//                     above it, sent alone in place of CR LF when the tty adds the CR itself (OPOST and ONLCR)
//   CSI K             EL 0: erase from the cursor to the end of its row
//   CSI 2 K           EL 2: erase the cursor's whole row
//   CSI J             ED 0: erase from the cursor to the end of the screen (never sent from the top-left cell)
//   CSI ? 25 l        DECTCEM: hide the cursor
//   CSI ? 25 h        DECTCEM: show the cursor
//   BEL               the terminal's bell
//   CSI ? u           ask for the keyboard-protocol flags in force (kitty protocol)
//   CSI c             DA1: ask for the device attributes (every terminal answers; ends the protocol query)
//   CSI > 27 u        push keyboard-protocol flags 1|2|8|16: all keys as escape codes, with releases and text
//   CSI < u           pop the keyboard-protocol flags pushed last
// and, before a whole screen is drawn afresh, the state the writer relies on, whatever another program left:
//   SI                shift in: G0 is the character set in use
//   ESC ( B           G0 is US ASCII
//   CSI m             SGR 0: attributes normal (the terminal's own colours, no bold, underline or inverse)
//   CSI 4 l           IRM off: text replaces cells instead of pushing them right
//   CSI ? 7 h         DECAWM on: the last column leaves a wrap pending (the writer never relies on the wrap itself)
//   CSI ? 6 l         DECOM off: cursor positions count from the screen's top-left cell
//   CSI r             DECSTBM: the scroll region is the whole screen; the cursor goes to the top-left cell
// No other control byte ever reaches the terminal: a cell's byte is sent as its code page 437 glyph.
#pragma once

#include <cstdint>
#include <string>

namespace terminal {

using Bytes = std::string;

void emit_cursor_position(Bytes& out, int column, int row);  // 0-based cell
void emit_cursor_forward(Bytes& out, int count);
void emit_cursor_back(Bytes& out, int count);
void emit_carriage_return(Bytes& out);
void emit_backspace(Bytes& out);
void emit_next_line(Bytes& out);
void emit_line_feed(Bytes& out);
void emit_erase_line_right(Bytes& out);
void emit_erase_whole_line(Bytes& out);
void emit_erase_screen_below(Bytes& out);
void emit_cursor_hide(Bytes& out);
void emit_cursor_show(Bytes& out);
void emit_bell(Bytes& out);
void emit_keyboard_flags_query(Bytes& out);
void emit_device_attributes_query(Bytes& out);
void emit_keyboard_flags_push(Bytes& out);
void emit_keyboard_flags_pop(Bytes& out);
void emit_shift_in(Bytes& out);
void emit_designate_ascii(Bytes& out);
void emit_attributes_normal(Bytes& out);
void emit_insert_mode_off(Bytes& out);
void emit_autowrap_on(Bytes& out);
void emit_origin_mode_off(Bytes& out);
void emit_scroll_region_whole(Bytes& out);

// The byte counts of the moves, for choosing the cheapest.
int cursor_position_cost(int column, int row);
int cursor_forward_cost(int count);
int cursor_back_cost(int count);
constexpr int ERASE_LINE_RIGHT_COST = 3;

// How a cell's byte shows on the terminal: up to three bytes of UTF-8, or one ASCII byte.
struct Glyph {
    uint8_t bytes[3];
    uint8_t length;
};

// The glyphs of all 256 bytes: byte 0 as a blank; their code page 437 characters in UTF-8 when the terminal takes
// UTF-8, else printable ASCII as itself and every other byte as '?'.
void make_glyph_table(Glyph table[256], bool utf8);

// The glyphs for bytes written as a stream to a terminal: printable ASCII, CR, LF, TAB, BS and BEL as themselves,
// every other byte as its cell glyph, so that no byte can start a control sequence.
void make_stream_glyph_table(Glyph table[256], bool utf8);

// True when the glyph is one ASCII byte: the terminal's cursor moves exactly one column for it.
inline bool glyph_is_ascii(const Glyph& glyph) { return glyph.length == 1 && glyph.bytes[0] < 0x80; }

}  // namespace terminal
