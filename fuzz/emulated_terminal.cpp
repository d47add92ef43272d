// The test emulator behind the difference writer's fuzz target, and the checks of what it shows.
#include "fuzz/emulated_terminal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tests/terminal/screen_emulator.h"

namespace {

emulator::Screen screen{1, 1};
bool takes_utf8 = true;

// The code point a glyph of the table shows: its UTF-8 decoded, or its ASCII byte.
char32_t glyph_code_point(const terminal::Glyph& glyph) {
    if (glyph.length == 1) return glyph.bytes[0];
    if (glyph.length == 2) return (char32_t{glyph.bytes[0] & 0x1Fu} << 6) | (glyph.bytes[1] & 0x3Fu);
    return (char32_t{glyph.bytes[0] & 0x0Fu} << 12) | (char32_t{glyph.bytes[1] & 0x3Fu} << 6) |
           (glyph.bytes[2] & 0x3Fu);
}

char32_t cell_shown(int x, int y) { return screen.rows[static_cast<size_t>(y)][static_cast<size_t>(x)]; }

// With FUZZ_TRACE set in the environment (replaying one input), every batch of bytes is printed as it is fed.
void trace(const terminal::Bytes& bytes) {
    static const bool tracing = std::getenv("FUZZ_TRACE") != nullptr;
    if (!tracing) return;
    std::string shown;
    for (unsigned char c : bytes) {
        if (c == 0x1B) shown += "\\e";
        else if (c < 0x20) shown += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
        else shown += static_cast<char>(c);
    }
    std::fprintf(stderr, "bytes: %s\n", shown.c_str());
}

}  // namespace

void emulated_terminal_start(int width, int height, bool utf8, bool line_feed_returns) {
    screen = emulator::Screen(width, height);
    screen.line_feed_returns = line_feed_returns;
    takes_utf8 = utf8;
}

void emulated_terminal_feed(const terminal::Bytes& bytes) {
    trace(bytes);
    if (!takes_utf8)
        for (unsigned char c : bytes) FUZZ_CHECK(c < 0x80);
    screen.feed(bytes);
    FUZZ_CHECK(screen.unknown_sequences == 0);
    FUZZ_CHECK(screen.raw_controls == 0);
    FUZZ_CHECK(screen.invalid_utf8 == 0);
    FUZZ_CHECK(screen.erase_display_at_home == 0);
    FUZZ_CHECK(screen.bells == 0);
    FUZZ_CHECK(screen.keyboard_sequences.empty());
    // Whatever state a scramble left, the writer put it back before it wrote a cell.
    FUZZ_CHECK(screen.cells_with_attributes() == 0);
}

void emulated_terminal_check_view(const terminal::TerminalView& view) {
    FUZZ_CHECK(view.width == screen.width && view.height == screen.height);
    for (int y = 0; y < view.height; ++y) {
        for (int x = 0; x < view.width; ++x) {
            size_t index = static_cast<size_t>(y) * static_cast<size_t>(view.width) + static_cast<size_t>(x);
            uint16_t shown = view.cells[index];
            if (shown != terminal::SHOWN_UNKNOWN) FUZZ_CHECK(cell_shown(x, y) == glyph_code_point(view.glyphs[shown]));
        }
    }
    if (view.cursor_known) {
        FUZZ_CHECK(screen.x == view.cursor_x && screen.y == view.cursor_y);
        FUZZ_CHECK(!screen.pending_wrap);
    }
    if (view.visibility != terminal::ShownVisibility::Unknown)
        FUZZ_CHECK(screen.cursor_visible == (view.visibility == terminal::ShownVisibility::Visible));
    if (view.state_known) FUZZ_CHECK(screen.in_writers_state());
}

void emulated_terminal_check_flushed(const terminal::ScreenModel& model, const terminal::TerminalView& view) {
    emulated_terminal_check_view(view);
    FUZZ_CHECK(screen.cursor_visible == model.cursor_visible);
    if (!model.touched) return;  // nothing drawn yet: the terminal shows what it showed before
    for (int y = 0; y < model.height; ++y) {
        for (int x = 0; x < model.width; ++x) {
            uint8_t ch = terminal::screen_model_cell(model, x, y).ch;
            char32_t expected = terminal::screen_model_cell_is_blank(ch) ? U' ' : glyph_code_point(view.glyphs[ch]);
            FUZZ_CHECK(cell_shown(x, y) == expected);
        }
    }
    FUZZ_CHECK(screen.x == model.cursor.x && screen.y == model.cursor.y);
    FUZZ_CHECK(!screen.pending_wrap);
}

void emulated_terminal_resize(int width, int height) { screen.resize(width, height); }

void emulated_terminal_scramble(uint8_t seed, uint8_t x, uint8_t y, bool keep_visibility) {
    for (std::u32string& row : screen.rows)
        for (char32_t& cell : row) cell = U"x .#"[(seed++) % 4];
    screen.x = x % screen.width;
    screen.y = y % screen.height;
    screen.pending_wrap = screen.x == screen.width - 1 && (seed & 1);
    if (!keep_visibility) screen.cursor_visible = seed & 2;
    // And the state another program may leave: any of a scroll region, a colour, origin, insert and no-wrap mode,
    // the line-drawing set, a shift out (the scroll region set first: setting it homes the cursor).
    if (seed & 4)
        screen.feed_foreign("\x1b[" + std::to_string(1 + seed % 3) + ";" + std::to_string(screen.height) + "r");
    if (seed & 8) screen.feed_foreign("\x1b[31m");
    if (seed & 16) screen.feed_foreign("\x1b[?6h");
    if (seed & 32) screen.feed_foreign("\x1b[4h");
    if (seed & 64) screen.feed_foreign("\x1b[?7l");
    if (seed & 128) screen.feed_foreign("\x1b(0\x0e");
}

void emulated_terminal_set_line_feed_returns(bool line_feed_returns) { screen.line_feed_returns = line_feed_returns; }
