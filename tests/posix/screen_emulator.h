// A tiny terminal behind a tty with its usual output processing: applies the bytes the layer writes (CUP, CUF, CUB,
// EL, ED, CR, LF, BS, BEL, DECTCEM, the keyboard-protocol sequences and UTF-8 glyphs, with the pending wrap of the last
// column) to a grid of code points, keeps the rows that scroll off, and counts everything a terminal layer must never
// send.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace emulator {

// Bytes given to feed pass one at a time through step, a state machine that either acts on the
// grid at once or gathers an escape sequence or a UTF-8 glyph until it is complete. Finished
// glyphs go to put and finished sequences to csi, and both work on the same cursor, grid and
// pending wrap. The cursor is zero-based and every row keeps exactly width cells, which the
// unchecked indexing relies on. Input the emulator does not handle raises a counter instead of
// stopping it, so a test feeds everything first and then inspects the public fields.
struct Screen {
    int width;
    int height;
    std::vector<std::u32string> rows;
    std::vector<std::u32string> history;  // rows scrolled off the top, oldest first
    int x = 0;
    int y = 0;
    // Set once a glyph has filled the last column: x stays at width - 1, and only the next glyph
    // moves to the following row.
    bool pending_wrap = false;
    bool cursor_visible = true;
    // Only the cursor advance changes; the grid stores the glyph in its first cell and leaves the
    // second as it was.
    bool ambiguous_wide = false;  // draw every non-ASCII glyph two columns wide, as some terminals do
    bool line_feed_returns = true;  // LF also goes to column 1, as the tty's usual OPOST and ONLCR make it

    int bells = 0;
    int raw_controls = 0;       // control bytes that are not CR, LF, BS, BEL or ESC
    int unknown_sequences = 0;  // escape sequences outside the layer's list, SGR among them
    int erase_display_at_home = 0;
    int invalid_utf8 = 0;
    std::vector<std::string> keyboard_sequences;  // "?u", ">27u", "<u", "c"

    // A fill other than a blank makes cells that were never cleared show up, since row_text trims
    // only blanks.
    Screen(int columns, int lines, char32_t fill = U' ')
        : width(columns), height(lines), rows(static_cast<size_t>(lines), std::u32string(columns, fill)) {}

    // The parser state outlives the call, so a sequence or glyph may be split between two feeds.
    void feed(const std::string& bytes) {
        for (unsigned char byte : bytes) step(byte);
    }

    // Row r as UTF-8 with trailing blanks removed.
    std::string row_text(int r) const {
        std::u32string row = rows[static_cast<size_t>(r)];
        while (!row.empty() && row.back() == U' ') row.pop_back();
        return to_utf8(row);
    }

    static std::string to_utf8(const std::u32string& text) {
        std::string out;
        for (char32_t c : text) {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                // Three bytes are the longest form written, enough up to U+FFFF, which is also the
                // most that step can decode.
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    }

   private:
    enum class State { Ground, Escape, Csi, Utf8 };
    State state = State::Ground;
    std::string sequence;
    char32_t code_point = 0;
    int continuation = 0;

    void step(unsigned char byte) {
        switch (state) {
            case State::Escape:
                if (byte == '[') {
                    state = State::Csi;
                    sequence.clear();
                } else {
                    ++unknown_sequences;
                    state = State::Ground;
                }
                return;
            case State::Csi:
                // Digits, ';' and the prefixes '?', '<' and '>' all lie below 0x40, so the first
                // byte from 0x40 to 0x7E ends the sequence.
                if (byte >= 0x40 && byte <= 0x7E) {
                    csi(sequence, static_cast<char>(byte));
                    state = State::Ground;
                } else {
                    sequence += static_cast<char>(byte);
                }
                return;
            case State::Utf8:
                // A glyph cut short counts once and the byte that broke it is still handled: 0xC3
                // followed by 'A' gives one error and a drawn A. The state must be Ground before
                // the repeated step, or the call would recurse without end.
                if ((byte & 0xC0) != 0x80) {
                    ++invalid_utf8;
                    state = State::Ground;
                    step(byte);
                    return;
                }
                // Each continuation byte adds six bits: 0xC3 0xA9 starts as 3, and 3 << 6 | 0x29
                // gives 0xE9.
                code_point = (code_point << 6) | (byte & 0x3F);
                if (--continuation == 0) {
                    state = State::Ground;
                    put(code_point);
                }
                return;
            case State::Ground: break;
        }
        if (byte == 0x1B) {
            state = State::Escape;
        } else if (byte == '\r') {
            x = 0;
            pending_wrap = false;
        } else if (byte == '\n') {
            pending_wrap = false;
            if (line_feed_returns) x = 0;
            line_feed();
        } else if (byte == '\b') {
            if (pending_wrap) pending_wrap = false, x = width - 2;
            else if (x > 0) --x;
        } else if (byte == '\a') {
            ++bells;
        } else if (byte < 0x20 || byte == 0x7F) {
            ++raw_controls;
        } else if (byte < 0x80) {
            put(byte);
        } else if ((byte & 0xE0) == 0xC0) {
            code_point = byte & 0x1F, continuation = 1, state = State::Utf8;
        } else if ((byte & 0xF0) == 0xE0) {
            code_point = byte & 0x0F, continuation = 2, state = State::Utf8;
        } else {
            // Stray continuation bytes and the lead bytes of four-byte glyphs end here.
            ++invalid_utf8;
        }
    }

    // Leaves x alone, so callers return to column 0 themselves where needed. On the bottom row the
    // top row is saved to history before it is erased, and a blank row keeps the height constant.
    void line_feed() {
        if (y < height - 1) {
            ++y;
            return;
        }
        history.push_back(rows.front());
        rows.erase(rows.begin());
        rows.push_back(std::u32string(static_cast<size_t>(width), U' '));
    }

    void put(char32_t c) {
        if (pending_wrap) {
            pending_wrap = false;
            x = 0;
            line_feed();
        }
        rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = c;
        int advance = (ambiguous_wide && c >= 0x80) ? 2 : 1;
        // With 40 columns, a glyph at x = 39 gives 40 and sets the pending wrap, while one at x =
        // 38 just moves to 39. A two-column glyph already sets it from x = 38.
        if (x + advance >= width) {
            x = width - 1;
            pending_wrap = true;
        } else {
            x += advance;
        }
    }

    // Picks the field at a zero-based index: index 1 of "3;10" is 10. A missing or empty field
    // gives the fallback. The text must hold only digits and semicolons, which csi checks before
    // calling, because std::stoi throws on a field without a number.
    static int parameter(const std::string& text, size_t index, int fallback) {
        size_t start = 0;
        for (size_t i = 0; i < index; ++i) {
            start = text.find(';', start);
            if (start == std::string::npos) return fallback;
            ++start;
        }
        size_t end = text.find(';', start);
        std::string field = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        return field.empty() ? fallback : std::stoi(field);
    }

    // Both ends are included, and neither the cursor nor the pending wrap changes.
    void erase(int row, int from, int to) {
        for (int c = from; c <= to; ++c) rows[static_cast<size_t>(row)][static_cast<size_t>(c)] = U' ';
    }

    void csi(const std::string& p, char final_byte) {
        // Prefixed sequences are matched whole and leave here, as the digit check below would
        // reject their prefix.
        if (!p.empty() && (p[0] == '?' || p[0] == '>' || p[0] == '<')) {
            if (p == "?25" && final_byte == 'h') cursor_visible = true;
            else if (p == "?25" && final_byte == 'l') cursor_visible = false;
            else if (final_byte == 'u' && (p == "?" || p == ">27" || p == "<")) keyboard_sequences.push_back(p + "u");
            else ++unknown_sequences;
            return;
        }
        for (char c : p)
            if (!(c == ';' || (c >= '0' && c <= '9'))) return void(++unknown_sequences);
        switch (final_byte) {
            case 'H':
                // Positions arrive one-based; a missing or zero value counts as 1 and large ones
                // stop at the edge. "3;10" gives y = 2, x = 9.
                y = std::min(std::max(parameter(p, 0, 1), 1), height) - 1;
                x = std::min(std::max(parameter(p, 1, 1), 1), width) - 1;
                pending_wrap = false;
                break;
            case 'C':
                // Movement stops at the last column and never wraps; a count of 0 moves by one.
                x = std::min(x + std::max(parameter(p, 0, 1), 1), width - 1);
                pending_wrap = false;
                break;
            case 'D':
                x = std::max(x - std::max(parameter(p, 0, 1), 1), 0);
                pending_wrap = false;
                break;
            case 'K': {
                int mode = parameter(p, 0, 0);
                if (mode == 0) erase(y, x, width - 1);
                else if (mode == 1) erase(y, 0, x);
                else erase(y, 0, width - 1);
                break;
            }
            case 'J': {
                if (parameter(p, 0, 0) != 0) return void(++unknown_sequences);
                // Counted when the erase starts at the top left cell, yet still carried out, so
                // the grid stays right for later checks.
                if (x == 0 && y == 0) ++erase_display_at_home;
                erase(y, x, width - 1);
                for (int r = y + 1; r < height; ++r) erase(r, 0, width - 1);
                break;
            }
            case 'c':
                if (p.empty()) keyboard_sequences.push_back("c");
                else ++unknown_sequences;
                break;
            default: ++unknown_sequences;
        }
    }
};

}  // namespace emulator
