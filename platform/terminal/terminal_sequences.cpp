// The escape sequences and glyph bytes listed in terminal_sequences.h.
#include "platform/terminal/terminal_sequences.h"

#include "platform/cp437.h"

namespace terminal {
namespace {

// How many digits the decimal form of a non-negative number has.
int decimal_digits(int value) {
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// Appends the decimal form of a non-negative number.
void append_decimal(Bytes& out, int value) {
    char digits[12];
    int length = 0;
    do {
        digits[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (length > 0) out.push_back(digits[--length]);
}

// Appends the control sequence introducer, ESC [.
void append_csi(Bytes& out) { out.append("\x1b[", 2); }

}  // namespace

// CUP, with the parameters left out that are 1.
void emit_cursor_position(Bytes& out, int column, int row) {
    append_csi(out);
    if (row > 0 || column > 0) append_decimal(out, row + 1);
    if (column > 0) {
        out.push_back(';');
        append_decimal(out, column + 1);
    }
    out.push_back('H');
}

// The length of emit_cursor_position's bytes.
int cursor_position_cost(int column, int row) {
    if (row == 0 && column == 0) return 3;
    return 3 + decimal_digits(row + 1) + (column > 0 ? 1 + decimal_digits(column + 1) : 0);
}

// "CSI C" moves one column, so the count is written only when it is more than 1.
void emit_cursor_forward(Bytes& out, int count) {
    append_csi(out);
    if (count > 1) append_decimal(out, count);
    out.push_back('C');
}

int cursor_forward_cost(int count) { return count > 1 ? 3 + decimal_digits(count) : 3; }

void emit_cursor_back(Bytes& out, int count) {
    append_csi(out);
    if (count > 1) append_decimal(out, count);
    out.push_back('D');
}

int cursor_back_cost(int count) { return cursor_forward_cost(count); }

void emit_carriage_return(Bytes& out) { out.push_back('\r'); }

void emit_backspace(Bytes& out) { out.push_back('\b'); }

void emit_next_line(Bytes& out) { out.append("\r\n", 2); }

void emit_line_feed(Bytes& out) { out.push_back('\n'); }

void emit_erase_line_right(Bytes& out) { out.append("\x1b[K", 3); }

void emit_erase_whole_line(Bytes& out) { out.append("\x1b[2K", 4); }

void emit_erase_screen_below(Bytes& out) { out.append("\x1b[J", 3); }

void emit_cursor_hide(Bytes& out) { out.append("\x1b[?25l", 6); }

void emit_cursor_show(Bytes& out) { out.append("\x1b[?25h", 6); }

void emit_bell(Bytes& out) { out.push_back('\a'); }

void emit_keyboard_flags_query(Bytes& out) { out.append("\x1b[?u", 4); }

void emit_device_attributes_query(Bytes& out) { out.append("\x1b[c", 3); }

void emit_keyboard_flags_push(Bytes& out) { out.append("\x1b[>27u", 6); }

void emit_keyboard_flags_pop(Bytes& out) { out.append("\x1b[<u", 4); }

void emit_shift_in(Bytes& out) { out.push_back('\x0f'); }

void emit_designate_ascii(Bytes& out) { out.append("\x1b(B", 3); }

void emit_attributes_normal(Bytes& out) { out.append("\x1b[m", 3); }

void emit_insert_mode_off(Bytes& out) { out.append("\x1b[4l", 4); }

void emit_autowrap_on(Bytes& out) { out.append("\x1b[?7h", 5); }

void emit_origin_mode_off(Bytes& out) { out.append("\x1b[?6l", 5); }

void emit_scroll_region_whole(Bytes& out) { out.append("\x1b[r", 3); }

// One row per byte: UTF-8 of its code page 437 character, or the ASCII stand-in.
void make_glyph_table(Glyph table[256], bool utf8) {
    for (int byte = 0; byte < 256; ++byte) {
        Glyph& glyph = table[byte];
        if (!utf8) {
            // Byte 0 is a blank in either encoding: the writer erases it as one and records it as one.
            glyph.bytes[0] = (byte >= 0x20 && byte <= 0x7E) ? static_cast<uint8_t>(byte) : byte == 0 ? ' ' : '?';
            glyph.length = 1;
            continue;
        }
        uint32_t code_point = byte == 0 ? 0x20 : platform::Cp437ToUnicodeTable[byte];
        if (code_point < 0x80) {
            glyph.bytes[0] = static_cast<uint8_t>(code_point);
            glyph.length = 1;
        } else if (code_point < 0x800) {
            glyph.bytes[0] = static_cast<uint8_t>(0xC0 | (code_point >> 6));
            glyph.bytes[1] = static_cast<uint8_t>(0x80 | (code_point & 0x3F));
            glyph.length = 2;
        } else {
            glyph.bytes[0] = static_cast<uint8_t>(0xE0 | (code_point >> 12));
            glyph.bytes[1] = static_cast<uint8_t>(0x80 | ((code_point >> 6) & 0x3F));
            glyph.bytes[2] = static_cast<uint8_t>(0x80 | (code_point & 0x3F));
            glyph.length = 3;
        }
        // A table entry that still names a control character would reach the terminal raw; show it as '?'.
        if (glyph.length == 1 && (glyph.bytes[0] < 0x20 || glyph.bytes[0] == 0x7F)) glyph.bytes[0] = '?';
    }
}

void make_stream_glyph_table(Glyph table[256], bool utf8) {
    make_glyph_table(table, utf8);
    for (uint8_t byte : {uint8_t{7}, uint8_t{8}, uint8_t{9}, uint8_t{10}, uint8_t{13}, uint8_t{32}}) {
        table[byte] = Glyph{{byte, 0, 0}, 1};
    }
}

}  // namespace terminal
