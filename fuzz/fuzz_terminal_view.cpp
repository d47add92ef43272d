// Fuzz target of the difference writer: random screen-model operations (writes, fills, scrolls, the whole-buffer
// scroll by line feeds, clears, cursor moves and visibility, resizes, a terminal that lost what it showed) with
// flushes in between, the writer's bytes fed to the test emulator. After every flush the emulator shows the model's
// cells and cursor; whatever the view takes as known matches the emulator at every step; and no byte outside the
// list of sequences the layer sends ever reaches it (nor any byte past ASCII to a terminal that does not take UTF-8).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/terminal/screen_model.h"
#include "platform/terminal/terminal_view.h"
#include "tests/posix/screen_emulator.h"

namespace {

using platform::CharCell;
using platform::Coord;
using platform::Rect;

struct Run {
    terminal::ScreenModel model;
    terminal::TerminalView view;
    emulator::Screen screen{1, 1};
    bool utf8 = true;  // the terminal takes UTF-8; else every byte sent must be ASCII
    FuzzInput input{nullptr, 0};
};

// The code point a glyph of the table shows: its UTF-8 decoded, or its ASCII byte.
char32_t glyph_code_point(const terminal::Glyph& glyph) {
    if (glyph.length == 1) return glyph.bytes[0];
    if (glyph.length == 2) return (char32_t{glyph.bytes[0] & 0x1Fu} << 6) | (glyph.bytes[1] & 0x3Fu);
    return (char32_t{glyph.bytes[0] & 0x0Fu} << 12) | (char32_t{glyph.bytes[1] & 0x3Fu} << 6) | (glyph.bytes[2] & 0x3Fu);
}

// A size from 1 to the limit.
int size_from(uint8_t byte, int limit) { return 1 + byte % limit; }

// A coordinate that is mostly inside the range, sometimes just outside it.
int16_t coordinate(FuzzInput& input, int range) { return static_cast<int16_t>(input.byte() % (range + 2) - 1); }

// The cell bytes the writer must tell apart: blanks of both kinds, a few ASCII letters, and glyphs of two and three
// bytes; any other byte as itself.
uint8_t cell_byte(uint8_t byte) {
    constexpr uint8_t PALETTE[] = {' ', 0, 'a', 'b', 'a', ' ', 0xB0, 0x01, 'c', 0x9C};
    return byte < 200 ? PALETTE[byte % sizeof(PALETTE)] : byte;
}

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

// Feeds the bytes to the emulator: no fault may be counted, and nothing the writer never sends may appear.
void feed(Run& run, const terminal::Bytes& bytes) {
    trace(bytes);
    if (!run.utf8)
        for (unsigned char c : bytes) FUZZ_CHECK(c < 0x80);
    run.screen.feed(bytes);
    FUZZ_CHECK(run.screen.unknown_sequences == 0);
    FUZZ_CHECK(run.screen.raw_controls == 0);
    FUZZ_CHECK(run.screen.invalid_utf8 == 0);
    FUZZ_CHECK(run.screen.erase_display_at_home == 0);
    FUZZ_CHECK(run.screen.bells == 0);
    FUZZ_CHECK(run.screen.keyboard_sequences.empty());
}

// What the view takes as known holds on the emulator: cells, cursor (with no wrap pending), visibility.
void check_view(const Run& run) {
    const terminal::TerminalView& view = run.view;
    FUZZ_CHECK(view.width == run.screen.width && view.height == run.screen.height);
    for (int y = 0; y < view.height; ++y) {
        for (int x = 0; x < view.width; ++x) {
            uint16_t shown = view.cells[static_cast<size_t>(y) * static_cast<size_t>(view.width) + static_cast<size_t>(x)];
            if (shown == terminal::SHOWN_UNKNOWN) continue;
            char32_t expected = glyph_code_point(view.glyphs[shown]);
            FUZZ_CHECK(run.screen.rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == expected);
        }
    }
    if (view.cursor_known) {
        FUZZ_CHECK(run.screen.x == view.cursor_x && run.screen.y == view.cursor_y);
        FUZZ_CHECK(!run.screen.pending_wrap);
    }
    if (view.visibility != terminal::ShownVisibility::Unknown)
        FUZZ_CHECK(run.screen.cursor_visible == (view.visibility == terminal::ShownVisibility::Visible));
}

// After a flush the emulator shows the model: every cell, and once anything was drawn, the cursor and its visibility.
void check_flushed(const Run& run) {
    check_view(run);
    const terminal::ScreenModel& model = run.model;
    FUZZ_CHECK(run.screen.cursor_visible == model.cursor_visible);
    if (!model.touched) return;  // nothing drawn yet: the terminal shows what it showed before
    for (int y = 0; y < model.height; ++y) {
        for (int x = 0; x < model.width; ++x) {
            char32_t expected = glyph_code_point(run.view.glyphs[terminal::screen_model_cell(model, x, y).ch]);
            if (terminal::cell_is_blank(terminal::screen_model_cell(model, x, y).ch)) expected = U' ';
            FUZZ_CHECK(run.screen.rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == expected);
        }
    }
    FUZZ_CHECK(run.screen.x == model.cursor.x && run.screen.y == model.cursor.y);
    FUZZ_CHECK(!run.screen.pending_wrap);
}

void flush(Run& run) {
    terminal::Bytes out;
    terminal::terminal_sync(run.model, run.view, out);
    feed(run, out);
    check_flushed(run);
}

// The cells only, as before a whole-buffer scroll.
void flush_cells(Run& run) {
    terminal::Bytes out;
    terminal::terminal_sync_cells(run.model, run.view, out);
    feed(run, out);
    check_view(run);
}

// What a terminal that lost its screen shows: other cells, the cursor elsewhere, a wrap perhaps pending.
void scramble(Run& run) {
    FuzzInput& input = run.input;
    uint8_t seed = input.byte();
    for (std::u32string& row : run.screen.rows)
        for (char32_t& cell : row) cell = U"x .#"[(seed++) % 4];
    run.screen.x = input.byte() % run.screen.width;
    run.screen.y = input.byte() % run.screen.height;
    run.screen.pending_wrap = run.screen.x == run.screen.width - 1 && (seed & 1);
    run.screen.cursor_visible = seed & 2;
}

void write_cells(Run& run) {
    FuzzInput& input = run.input;
    Coord at{coordinate(input, run.model.width), coordinate(input, run.model.height)};
    int count = input.byte() % (run.model.width + 3);
    uint8_t chars[256];
    for (int i = 0; i < count; ++i) chars[i] = cell_byte(input.byte());
    terminal::screen_model_write_cells(run.model, chars, count, at, 7);
}

void fill(Run& run, bool characters) {
    FuzzInput& input = run.input;
    Coord at{coordinate(input, run.model.width), coordinate(input, run.model.height)};
    uint8_t ch = cell_byte(input.byte());
    int count = input.word() % (run.model.width * run.model.height + 2);
    if (characters) terminal::screen_model_fill_character(run.model, ch, count, at);
    else terminal::screen_model_fill_attribute(run.model, ch, count, at);
}

// A scroll of any shape; a whole-buffer scroll upwards is done by the terminal's line feeds first, as the console
// does it.
void scroll(Run& run, bool whole_buffer) {
    FuzzInput& input = run.input;
    int width = run.model.width, height = run.model.height;
    Rect source;
    Coord destination;
    if (whole_buffer) {
        source = {0, static_cast<int16_t>(1 + input.byte() % height), static_cast<int16_t>(width - 1),
                  static_cast<int16_t>(height - 1)};
        destination = {0, 0};
    } else {
        source = {coordinate(input, width), coordinate(input, height), coordinate(input, width),
                  coordinate(input, height)};
        destination = {coordinate(input, width), coordinate(input, height)};
    }
    CharCell fill_cell{cell_byte(input.byte()), 7};
    int rows = terminal::whole_buffer_scroll_rows(run.model, source, destination);
    if (rows > 0) {
        terminal::Bytes out;
        terminal::terminal_scroll_up(run.model, run.view, out, rows);
        feed(run, out);
        check_view(run);
    }
    terminal::screen_model_scroll(run.model, source, destination, fill_cell);
}

void clear(Run& run) {
    terminal::screen_model_fill_character(run.model, ' ', run.model.width * run.model.height, {0, 0});
    run.model.cursor = {0, 0};
}

void move_cursor(Run& run) {
    FuzzInput& input = run.input;
    Coord at{coordinate(input, run.model.width), coordinate(input, run.model.height)};
    if (!terminal::screen_model_contains(run.model, at)) return;
    run.model.cursor = at;
    run.model.touched = true;
}

// A new window size: the model takes it, the view forgets, and the terminal shows what it likes.
void resize(Run& run, int limit_columns, int limit_rows) {
    FuzzInput& input = run.input;
    int width = size_from(input.byte(), limit_columns), height = size_from(input.byte(), limit_rows);
    terminal::screen_model_resize(run.model, width, height);
    terminal::terminal_view_forget(run.view, width, height, true);
    run.screen.resize(width, height);
    bool visible = run.screen.cursor_visible;
    scramble(run);
    run.screen.cursor_visible = visible;
}

// The terminal showed something else meanwhile (a stop, output that never arrived): everything is drawn again, and
// the tty's line-feed processing may have changed.
void lose_terminal(Run& run) {
    scramble(run);
    terminal::terminal_view_forget(run.view, run.model.width, run.model.height, false);
    uint8_t modes = run.input.byte();
    run.view.line_feed_returns = modes & 1;
    run.screen.line_feed_returns = run.view.line_feed_returns || (modes & 2);
    terminal::screen_model_mark_all_dirty(run.model);
}

}  // namespace

// The input: the starting size and the terminal's kind in three bytes, then one operation per byte, each followed by
// the bytes it takes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Run run;
    run.input = FuzzInput{data, size};
    FuzzInput& input = run.input;
    uint8_t sizes = input.byte();
    // Mostly small screens, where every path is near an edge; now and then one as wide as a real terminal.
    int limit_columns = (sizes & 0x80) ? 200 : 12, limit_rows = (sizes & 0x40) ? 60 : 6;
    int width = size_from(input.byte(), limit_columns), height = size_from(input.byte(), limit_rows);
    uint8_t kind = static_cast<uint8_t>(sizes & 0x3F);
    terminal::screen_model_init(run.model, width, height);
    run.utf8 = !(kind & 1);
    terminal::terminal_view_init(run.view, width, height, run.utf8);
    run.view.line_feed_returns = kind & 2;
    run.screen = emulator::Screen(width, height);
    // The emulator draws every glyph one column wide: a terminal that draws ambiguous-width glyphs two columns wide
    // cannot show one cell per byte, whatever the writer sends.
    run.screen.line_feed_returns = run.view.line_feed_returns || (kind & 4);

    while (input.left() > 0) {
        switch (input.byte() % 13) {
            case 0: write_cells(run); break;
            case 1: write_cells(run); break;
            case 2: fill(run, true); break;
            case 3: fill(run, false); break;
            case 4: scroll(run, false); break;
            case 5: scroll(run, true); break;
            case 6: clear(run); break;
            case 7: move_cursor(run); break;
            case 8: run.model.cursor_visible = !run.model.cursor_visible; break;
            case 9: flush(run); break;
            case 10: flush_cells(run); break;
            case 11: resize(run, limit_columns, limit_rows); break;
            case 12: lose_terminal(run); break;
        }
    }
    flush(run);
    return 0;
}
